// What differs per operating system, behind small interfaces. Services take
// these as parameters; the desktop build passes the Linux implementations and
// tests pass fakes.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "common/json.h"
#include "common/result.h"

namespace zudoze::platform {

namespace fs = std::filesystem;

// Moves items to the user's trash (freedesktop trash through GIO). When an
// item cannot be trashed the call fails and the item stays where it was.
class Trash {
 public:
  virtual ~Trash() = default;
  virtual Status trash(const fs::path& path) = 0;
};

// Opens files and links in other programs, never through a shell.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // A URL ("https://...", "mailto:...", "file://...") in its default program.
  virtual Status open_uri(const std::string& uri) = 0;
  // A local file or folder in its default program.
  virtual Status open_path(const fs::path& path) = 0;
  // Shows the item selected in the file manager.
  virtual Status reveal(const fs::path& path) = 0;
};

// A picture as the clipboard holds it: its bytes and their MIME type.
struct ClipboardImage {
  std::string mime;
  std::string bytes;
};

// The desktop clipboard.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // The "text/html" flavour; an error when there is none.
  virtual Result<std::string> read_html() = 0;
  virtual Result<std::string> read_text() = 0;
  // The first picture flavour on offer; an error when there is none.
  virtual Result<ClipboardImage> read_image() = 0;
  virtual Status write_text(const std::string& text) = 0;
};

// Per-user protected storage for secrets (Secret Service where the desktop
// offers one, else a key file readable only by the user).
class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual Result<std::optional<std::string>> load(const std::string& key) = 0;
  virtual Status store(const std::string& key, const std::string& value) = 0;
  virtual Status remove(const std::string& key) = 0;
};

// Events to the page. Thread-safe: services call it from any thread; the
// host delivers on its main loop.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(const std::string& event, Json payload) = 0;
};

// Runs work on the host's main loop (the thread that answers commands).
class MainLoop {
 public:
  virtual ~MainLoop() = default;
  virtual void post(std::function<void()> fn) = 0;
};

// Settings of the native side that are not the page's: service addresses and
// client identifiers, with the built-in values as defaults. Read from
// "native-settings.json" in the application-data folder, then from the
// environment (ZUDOZE_<KEY> with dots as underscores, upper case).
class NativeSettings {
 public:
  std::string get(const std::string& key, const std::string& fallback) const;
  void set(const std::string& key, std::string value) { values_[key] = std::move(value); }
  static NativeSettings load(const fs::path& data_dir);

 private:
  std::map<std::string, std::string> values_;
};

// The computer's name as the user knows it (the host name here).
std::string host_name();

// The application-data folder: $XDG_DATA_HOME (or ~/.local/share) plus the
// identifier, with ".dev" appended for a development build.
fs::path default_data_dir(bool dev_build);

// The running application as handlers see it: the "app" argument of commands.
struct AppHandle {
  fs::path data_dir;
  // The process arguments as the app received them (program path first).
  std::vector<std::string> args;
  EventSink* events = nullptr;
  MainLoop* main_loop = nullptr;
  Trash* trash = nullptr;
  Launcher* launcher = nullptr;
  Clipboard* clipboard = nullptr;
  SecretStore* secrets = nullptr;
  NativeSettings settings;
  // Time, threads and files for this app; null: the process's own (tests
  // that never stop it).
  Env* environment = nullptr;
  Env& env() const { return environment ? *environment : Env::process(); }
};

}  // namespace zudoze::platform
