// Start-up hand-off: which files the editor opens, and how files and capture
// links given on the command line, by a second launch or through the URL
// scheme reach the page.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"

namespace zudoze::app {

// "zudoze://..." (case-sensitive).
bool is_capture_link(std::string_view text);

// Files and links that arrive before the page is ready to take them.
class OpenState {
 public:
  // Queues `item` while the page is not ready (returns true); returns false
  // once the page is ready, and the caller delivers it directly.
  bool queue_open_if_not_ready(const std::string& path);
  bool queue_capture_if_not_ready(const std::string& link);
  // Marks the page ready and hands over the queue, emptied.
  std::vector<std::string> take_pending_open();
  std::vector<std::string> take_pending_capture();
  bool frontend_ready() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> pending_opens_;
  std::vector<std::string> pending_captures_;
  bool frontend_ready_ = false;
};

struct InitialFile {
  std::string path;
  std::string content;
};
void to_json(Json& j, const InitialFile& f);

// The supported file named by the first argument after the program path.
Result<std::optional<InitialFile>> open_initial_file(const std::vector<std::string>& args);

std::vector<std::string> filter_supported_paths(const std::vector<std::string>& paths);

// The hand-off of files and links to the page. `bring_forward` raises the
// main window (may be empty where there is none).
class HandOff {
 public:
  HandOff(OpenState& state, platform::EventSink& events, std::function<void()> bring_forward)
      : state_(state), events_(events), bring_forward_(std::move(bring_forward)) {}

  void handle_open_path(const std::string& path);
  void handle_capture_url(const std::string& link);
  void focus_main_window();

  // The first launch's own arguments: capture links after the program path,
  // then supported files after the first argument (which the page takes
  // through open_initial_file).
  void scan_startup_args(const std::vector<std::string>& args);

  // A second launch: its arguments after the program path, relative paths
  // made absolute against its own working directory.
  void on_second_instance(const std::vector<std::string>& args, const std::string& cwd);

  // The URL-scheme listener: a JSON array of links.
  void on_deep_link_urls(std::string_view payload_json);

 private:
  OpenState& state_;
  platform::EventSink& events_;
  std::function<void()> bring_forward_;
};

// The development-build rule: decided at build time (the CMake option
// ZUDOZE_DEV_BUILD), since no path rule can recognise a CMake build tree.
bool is_dev_build();

}  // namespace zudoze::app
