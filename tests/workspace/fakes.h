// Stand-ins for the desktop: a launcher that records instead of starting
// programs, and a clipboard with scripted content.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zudoze::testing {

class RecordingLauncher : public platform::Launcher {
 public:
  Status open_uri(const std::string& uri) override { return record("uri", uri); }
  Status open_path(const platform::fs::path& path) override { return record("path", path.string()); }
  Status reveal(const platform::fs::path& path) override { return record("reveal", path.string()); }

  std::vector<std::pair<std::string, std::string>> calls;
  std::optional<std::string> failure;  // every call fails with this text

 private:
  Status record(const char* kind, std::string item) {
    calls.emplace_back(kind, std::move(item));
    if (failure) return err(*failure);
    return {};
  }
};

class ScriptedClipboard : public platform::Clipboard {
 public:
  Result<std::string> read_html() override {
    if (!html) return err("no HTML on the clipboard");
    return *html;
  }
  Result<std::string> read_text() override { return std::string(); }
  Result<platform::ClipboardImage> read_image() override { return err("no image on the clipboard"); }
  Status write_text(const std::string&) override { return {}; }

  std::optional<std::string> html;
};

}  // namespace zudoze::testing
