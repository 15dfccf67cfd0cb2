// The framework's own commands ("plugin:<plugin>|<command>") and their
// capability check, shared by the window host and the test bridge.
#pragma once

#include <memory>
#include <string>

#include "commands/call.h"
#include "platform/platform.h"

namespace zudoze::host {

// Who sent a request. Only the app's own page, in the main frame of the
// window "main", may call anything at all; the bridge refuses the rest before
// it gets here.
struct CallOrigin {
  std::string window_label = "main";
  bool app_page = true;    // the page came from the app's own origin
  bool main_frame = true;  // not an inner frame of the page
};

// Display-bound services behind the plugin commands. The window host gives
// the GTK implementation; the test bridge a scriptable one (queued dialog
// answers, an in-memory clipboard).
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Each operation answers the call itself (now or later, from any thread
  // through the call's responder). `args` is the request's JSON object.
  virtual void dialog_open(commands::Call call, const nlohmann::json& args) = 0;
  virtual void dialog_save(commands::Call call, const nlohmann::json& args) = 0;
  virtual void dialog_message(commands::Call call, const nlohmann::json& args) = 0;
  virtual void window_command(commands::Call call, const std::string& command, const nlohmann::json& args) = 0;
  virtual void shortcut_command(commands::Call call, const std::string& command, const nlohmann::json& args) = 0;
  virtual void process_restart(commands::Call call) = 0;
};

class Plugins {
 public:
  Plugins(platform::AppHandle& app, Desktop& desktop);
  ~Plugins();

  // For a name that starts with "plugin:": checks the grant and serves the
  // command, answering the call ("Command <address> not allowed by ACL" when
  // not granted). Returns false for any other name.
  bool handle(commands::Call&& call, const CallOrigin& origin);

  // A path the user picked in a dialog or dropped on the window joins the
  // run-time file scope (a folder recursively).
  void allow_path(const std::string& path, bool recursive);

  // Deep links the app was started with or received (plugin:deep-link|get_current).
  void set_current_deep_links(std::vector<std::string> urls);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zudoze::host
