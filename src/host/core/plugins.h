// The framework's own commands ("plugin:<plugin>|<command>") and their
// capability check, shared by the window host and the test bridge.
//
// What the page sends and gets back (besides the texts of the check):
//   plugin:app|version, name, identifier, framework_version -> text;
//     bundle_type -> null; supports_multiple_windows -> true
//   plugin:event|listen {event} -> listener id; unlisten {event, eventId};
//     emit {event, payload}; emit_to {target, event, payload}: the event goes
//     to the page through the host's EventSink
//   plugin:deep-link|get_current -> list of links, or null
//   plugin:dialog|open {options: {title, filters: [{name, extensions}],
//     multiple, directory, recursive, defaultPath}} -> path, list, or null;
//     the picked paths join the file scope (a folder with all below it when
//     `recursive`)
//   plugin:dialog|save {options: {title, filters, defaultPath}} -> path or null
//   plugin:dialog|message {message, title, kind, okLabel, cancelLabel}
//     -> true when accepted
//   plugin:fs|read_text_file, write_text_file: see plugin_fs.h
//   plugin:http|...: see plugin_http.h
//   plugin:clipboard-manager|read_text -> text; write_text {text}
//   plugin:window|<command> {label: "main", value}: the getters, close,
//     destroy, set_focus, set_fullscreen {value}, set_title {value}, show, unminimize
//   plugin:global-shortcut|register {shortcuts: [text] (or shortcut: text),
//     handler}; unregister {shortcuts | shortcut}; is_registered {shortcut}
//     -> bool. Each press and release is emitted as the event
//     "global-shortcut:event" with {shortcut, handler, state: "Pressed" |
//     "Released"}, `handler` being what register was given.
//   plugin:process|restart
//   plugin:updater|check, download_and_install: see plugin_updater.h
// A granted command with no meaning here fails with "Command <address> is
// not supported on this desktop".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commands/call.h"
#include "platform/platform.h"

namespace zudoze::host {

// "Command <address> is not supported on this desktop".
std::string unsupported_text(const std::string& address);

// Who sent a request. Only the app's own page, in the main frame of the
// window "main", may call anything at all; the bridge refuses the rest before
// it gets here.
struct CallOrigin {
  std::string window_label = "main";
  bool app_page = true;    // the page came from the app's own origin
  bool main_frame = true;  // not an inner frame of the page
};

// The event a global shortcut's press or release goes to the page as.
inline constexpr const char* kShortcutEvent = "global-shortcut:event";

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
  // `command` is the bare name ("set_fullscreen", "is_fullscreen"); only
  // the window commands the page is granted arrive here.
  virtual void window_command(commands::Call call, const std::string& command, const nlohmann::json& args) = 0;
  // "register" {shortcuts: [text], handler}, "unregister" {shortcuts},
  // "is_registered" {shortcut}; the texts have been checked with
  // parse_accelerator (plugin_shortcut.h), and a lone `shortcut` has been
  // turned into `shortcuts`.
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

  // Serves a granted address that has no handler here.
  void route(const std::string& address, std::function<void(commands::Call&&)> handler);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zudoze::host
