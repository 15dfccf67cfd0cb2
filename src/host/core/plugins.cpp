/*
 * Answers the page's calls whose address starts with "plugin:". A call is first checked against
 * the built-in grants, then looked up in a handler table filled once during construction, then
 * among the routes registered at run time, and otherwise fails with a text. Handlers check the
 * arguments they depend on and either reply at once or pass the call on to the desktop, clipboard,
 * file, HTTP or updater code. Dialog answers and allow_path widen one file scope that the file
 * commands are given. The mutex covers the deep links and the routes; the handler table needs none
 * because it no longer changes once built.
 */
#include "host/core/plugins.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "common/base64.h"
#include "host/core/plugin_acl.h"
#include "host/core/plugin_config.h"
#include "host/core/plugin_fs.h"
#include "host/core/plugin_http.h"
#include "host/core/plugin_scope.h"
#include "host/core/plugin_shortcut.h"
#include "host/core/plugin_updater.h"

namespace zudoze::host {

std::string unsupported_text(const std::string& address) {
  return "Command " + address + " is not supported on this desktop";
}

namespace {

using commands::Call;
using Scopes = std::vector<const CommandScope*>;

// Event names reach listeners' keys on both sides; the framework admits
// only this alphabet.
bool valid_event_name(const nlohmann::json& j) {
  // Callers pass a null value when the "event" argument is absent, so this test also catches a
  // missing name.
  if (!j.is_string()) return false;
  const auto& s = j.get_ref<const std::string&>();
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return false;
  return true;
}

// Shared by the four event commands, whether the name is missing, of the wrong type, empty or
// badly spelled.
const char* kEventNameText = "only alphanumeric, '-', '/', ':', '_' permitted for event names";

// The window commands the page is granted that this desktop serves.
const std::set<std::string> kWindowCommands = {
    "available_monitors",
    "close",
    "current_monitor",
    "cursor_position",
    "destroy",
    "inner_position",
    "inner_size",
    "internal_toggle_maximize",
    "is_always_on_top",
    "is_closable",
    "is_decorated",
    "is_enabled",
    "is_focused",
    "is_fullscreen",
    "is_maximizable",
    "is_maximized",
    "is_minimizable",
    "is_minimized",
    "is_resizable",
    "is_visible",
    "keep_open",
    "monitor_from_point",
    "outer_position",
    "outer_size",
    "primary_monitor",
    "scale_factor",
    "set_focus",
    "set_fullscreen",
    "set_title",
    "show",
    "theme",
    "title",
    "unminimize",
};

}  // namespace

// Holds the state behind Plugins. Many handlers capture `this`, so an Impl must stay at one
// address for as long as its table is in use; it is created on the heap and never moved.
struct Plugins::Impl {
  using Handler = std::function<void(Call&&, const Scopes&)>;

  // Both are references, so the app handle and the desktop must outlive this object.
  platform::AppHandle& app;
  Desktop& desktop;
  // Shared rather than owned outright, because a dialog's callback keeps its own reference until
  // the answer arrives.
  std::shared_ptr<FsScope> fs_scope = std::make_shared<FsScope>();
  HttpRequests http;
  // Guards `deep_links` and `routes`, which can be replaced after construction.
  std::mutex mu;
  std::vector<std::string> deep_links;
  // Consulted only when `handlers` has no entry, so a route cannot override a built-in command.
  std::map<std::string, std::function<void(Call&&)>> routes;
  // Atomic, so ids stay unique without taking the mutex. The first listener gets 1.
  std::atomic<uint64_t> next_listener{1};
  std::map<std::string, Handler> handlers;

  // Building in the constructor body means that every member above is ready before a handler
  // captures `this`.
  Impl(platform::AppHandle& a, Desktop& d) : app(a), desktop(d) { build(); }

  // emplace keeps the first entry: adding an address a second time has no effect.
  void add(const std::string& address, Handler h) { handlers.emplace(address, std::move(h)); }

  // Without an event sink the event is dropped silently, and the commands that use this still
  // reply.
  void emit(const std::string& event, Json payload) {
    if (app.events) app.events->emit(event, std::move(payload));
  }

  // A missing label, a null one and "main" all pass. On false the call has already been failed, so
  // the caller must just return and not answer again.
  static bool window_label_ok(Call& c) {
    const auto& a = c.args();
    if (a.is_object() && a.contains("label") && !a["label"].is_null() && a["label"] != "main") {
      c.fail("window not found");
      return false;
    }
    return true;
  }

  // Runs a dialog and widens the file scope with what the user picked
  // before the page sees the answer.
  void dialog_with_scope(Call&& c, bool save) {
    // Copied before the call is moved away below. Anything but an object counts as no arguments.
    nlohmann::json args = c.args().is_object() ? c.args() : nlohmann::json::object();
    const nlohmann::json opts =
        args.contains("options") && args["options"].is_object() ? args["options"] : nlohmann::json::object();
    // A save dialog names a file, so a "directory" option sent with it is ignored.
    bool directory = !save && opts.value("directory", false);
    bool recursive = opts.value("recursive", false);
    // The page's call has to survive until the dialog is answered, which may be after this
    // function has returned. `c` is moved from here on, hence the name is read through `outer`.
    auto outer = std::make_shared<Call>(std::move(c));
    std::string name = outer->name();
    Call inner(name, args, &app, nullptr, [outer, scope = fs_scope, directory, recursive](bool ok, std::string json) {
      if (ok) {
        // Parses without exceptions: malformed text gives a discarded value that is neither a
        // string nor an array. Like a null answer, it adds no path.
        auto picked = nlohmann::json::parse(json, nullptr, false);
        std::vector<std::string> paths;
        if (picked.is_string()) paths.push_back(picked.get<std::string>());
        if (picked.is_array())
          for (const auto& p : picked)
            if (p.is_string()) paths.push_back(p.get<std::string>());
        for (const auto& p : paths) {
          if (directory)
            scope->allow_directory(p, recursive);
          else
            scope->allow_file(p);
        }
      }
      // Must stay after the loop: a page that reads the picked file as soon as it hears the answer
      // would otherwise find it outside the scope. Success and failure are both passed on
      // unchanged.
      outer->answer(ok, std::move(json));
    });
    if (save)
      desktop.dialog_save(std::move(inner), args);
    else
      desktop.dialog_open(std::move(inner), args);
  }

  // Accepts a "shortcuts" list or a single "shortcut" and brings both to one list. All texts are
  // checked before the desktop sees the request, so one bad text refuses the whole list and
  // nothing is half registered here.
  void shortcut(Call&& c, const std::string& command) {
    nlohmann::json args = c.args().is_object() ? c.args() : nlohmann::json::object();
    std::vector<std::string> texts;
    if (args.contains("shortcuts") && args["shortcuts"].is_array()) {
      for (const auto& s : args["shortcuts"]) {
        if (!s.is_string()) return c.fail("invalid args `shortcuts` for command `" + command + "`: expected texts");
        texts.push_back(s.get<std::string>());
      }
    } else if (args.contains("shortcut") && args["shortcut"].is_string()) {
      texts.push_back(args["shortcut"].get<std::string>());
    } else {
      // The error names the key that belongs to the command: the singular for is_registered, the
      // plural for the other two.
      const char* key = command == "is_registered" ? "shortcut" : "shortcuts";
      return c.fail(std::string("invalid args `") + key + "` for command `" + command + "`: command " + command +
                    " missing required key " + key);
    }
    for (const auto& t : texts)
      if (auto a = parse_accelerator(t); !a) return c.fail(a.error());
    // This also refuses an empty list for is_registered. The other commands let an empty list
    // through to the desktop.
    if (command == "is_registered" && texts.size() != 1)
      return c.fail("invalid args `shortcut` for command `is_registered`: one shortcut is asked about at a time");
    // The desktop can rely on one form: {"shortcut": "F5"} gains "shortcuts": ["F5"]. The texts go
    // on as written, since the parsed accelerators served only as a check.
    args["shortcuts"] = texts;
    desktop.shortcut_command(std::move(c), command, args);
  }

  void build() {
    const AppInfo& info = app_info();
    // Application identity.
    add("plugin:app|version", [v = info.version](Call&& c, const Scopes&) { c.reply_json(Json(v)); });
    add("plugin:app|name", [v = info.product_name](Call&& c, const Scopes&) { c.reply_json(Json(v)); });
    add("plugin:app|identifier", [v = info.identifier](Call&& c, const Scopes&) { c.reply_json(Json(v)); });
    // The host stands in for the framework and is versioned with the app.
    add("plugin:app|framework_version", [v = info.version](Call&& c, const Scopes&) { c.reply_json(Json(v)); });
    add("plugin:app|bundle_type", [](Call&& c, const Scopes&) { c.reply_null(); });
    add("plugin:app|supports_multiple_windows", [](Call&& c, const Scopes&) { c.reply_json(Json(true)); });

    // Events.
    add("plugin:event|listen", [this](Call&& c, const Scopes&) {
      const auto& a = c.args();
      // The object test has to come first, because value() throws on JSON that is not an object.
      if (!a.is_object() || !valid_event_name(a.value("event", nlohmann::json()))) return c.fail(kEventNameText);
      // Only an id is handed out and no list of listeners is kept here, which is why unlisten has
      // nothing to remove.
      c.reply_json(Json(next_listener++));
    });
    add("plugin:event|unlisten", [](Call&& c, const Scopes&) {
      const auto& a = c.args();
      if (!a.is_object() || !valid_event_name(a.value("event", nlohmann::json()))) return c.fail(kEventNameText);
      c.reply_null();
    });
    add("plugin:event|emit", [this](Call&& c, const Scopes&) {
      const auto& a = c.args();
      if (!a.is_object() || !valid_event_name(a.value("event", nlohmann::json()))) return c.fail(kEventNameText);
      // An event sent without a payload is emitted with null.
      emit(a["event"].get<std::string>(), Json(a.value("payload", nlohmann::json())));
      c.reply_null();
    });
    add("plugin:event|emit_to", [this](Call&& c, const Scopes&) {
      const auto& a = c.args();
      if (!a.is_object() || !valid_event_name(a.value("event", nlohmann::json()))) return c.fail(kEventNameText);
      // There is one window and one page: a target of any kind other than a
      // different label reaches it.
      const auto target = a.value("target", nlohmann::json());
      std::string label;
      if (target.is_string())
        label = target.get<std::string>();
      else if (target.is_object() && target.contains("label") && target["label"].is_string())
        label = target["label"].get<std::string>();
      // An empty label means that the target was missing or named no label, and such an event goes
      // to the page. With {"label": "other"} nothing is emitted, yet the call still succeeds.
      if (label.empty() || label == "main")
        emit(a["event"].get<std::string>(), Json(a.value("payload", nlohmann::json())));
      c.reply_null();
    });

    add("plugin:deep-link|get_current", [this](Call&& c, const Scopes&) {
      std::lock_guard lock(mu);
      // The page is told null, not an empty list, when no link is set.
      if (deep_links.empty()) return c.reply_null();
      c.reply_json(Json(deep_links));
    });

    add("plugin:dialog|open", [this](Call&& c, const Scopes&) { dialog_with_scope(std::move(c), false); });
    add("plugin:dialog|save", [this](Call&& c, const Scopes&) { dialog_with_scope(std::move(c), true); });
    add("plugin:dialog|message", [this](Call&& c, const Scopes&) {
      const auto& a = c.args();
      if (!a.is_object() || !a.contains("message") || !a["message"].is_string())
        return c.fail("invalid args `message` for command `message`: command message missing required key message");
      // Copied first, because `a` may refer into the call that the next statement moves away.
      nlohmann::json args = a;
      desktop.dialog_message(std::move(c), args);
    });

    add("plugin:fs|read_text_file", [this](Call&& c, const Scopes&) { fs_read_text_file(std::move(c), *fs_scope); });
    add("plugin:fs|write_text_file", [this](Call&& c, const Scopes&) { fs_write_text_file(std::move(c), *fs_scope); });

    // Of the HTTP commands only this one is handed the scopes of the matching grants; the ones
    // that follow get just the call.
    add("plugin:http|fetch", [this](Call&& c, const Scopes& s) { http.fetch(std::move(c), s); });
    add("plugin:http|fetch_send", [this](Call&& c, const Scopes&) { http.fetch_send(std::move(c)); });
    add("plugin:http|fetch_read_body", [this](Call&& c, const Scopes&) { http.fetch_read_body(std::move(c)); });
    add("plugin:http|fetch_cancel", [this](Call&& c, const Scopes&) { http.fetch_cancel(std::move(c)); });
    add("plugin:http|fetch_cancel_body", [this](Call&& c, const Scopes&) { http.fetch_cancel_body(std::move(c)); });

    add("plugin:clipboard-manager|read_text", [this](Call&& c, const Scopes&) {
      // Tested on each call, so a desktop without a clipboard answers with a clear text instead of
      // following a null pointer.
      if (!app.clipboard) return c.fail(unsupported_text("plugin:clipboard-manager|read_text"));
      c.reply(app.clipboard->read_text());
    });
    // WebKitGTK hands the page a paste event without the picture another
    // program copied, so the page asks for it here: {mime, base64}.
    add("plugin:clipboard-manager|read_image", [this](Call&& c, const Scopes&) {
      if (!app.clipboard) return c.fail(unsupported_text("plugin:clipboard-manager|read_image"));
      auto image = app.clipboard->read_image();
      if (!image) return c.fail(image.error());
      Json out = Json::object();
      out["mime"] = image->mime;
      // JSON text cannot carry raw bytes, hence the encoding.
      out["base64"] = base64_encode(image->bytes);
      c.reply_json(out);
    });
    add("plugin:clipboard-manager|write_text", [this](Call&& c, const Scopes&) {
      if (!app.clipboard) return c.fail(unsupported_text("plugin:clipboard-manager|write_text"));
      const auto& a = c.args();
      if (!a.is_object() || !a.contains("text") || !a["text"].is_string())
        return c.fail("invalid args `text` for command `write_text`: command write_text missing required key text");
      c.reply(app.clipboard->write_text(a["text"].get<std::string>()));
    });

    for (const auto& cmd : kWindowCommands) {
      add("plugin:window|" + cmd, [this, cmd](Call&& c, const Scopes&) {
        if (!window_label_ok(c)) return;
        nlohmann::json args = c.args().is_object() ? c.args() : nlohmann::json::object();
        // Only this command and set_title have their value checked here; the others reach the
        // desktop with their arguments as sent.
        if (cmd == "set_fullscreen" && !(args.contains("value") && args["value"].is_boolean()))
          return c.fail(
              "invalid args `value` for command `set_fullscreen`: command set_fullscreen missing required key value");
        if (cmd == "set_title" && !(args.contains("value") && args["value"].is_string()))
          return c.fail("invalid args `value` for command `set_title`: command set_title missing required key value");
        desktop.window_command(std::move(c), cmd, args);
      });
    }
    add("plugin:window|get_all_windows", [](Call&& c, const Scopes&) { c.reply_json(Json::array({"main"})); });
    add("plugin:webview|get_all_webviews", [](Call&& c, const Scopes&) {
      Json w;
      w["label"] = "main";
      w["windowLabel"] = "main";
      c.reply_json(Json::array({w}));
    });
    // The page fills the whole window.
    add("plugin:webview|webview_position", [](Call&& c, const Scopes&) { c.reply_json(Json{{"x", 0}, {"y", 0}}); });
    add("plugin:webview|webview_size", [this](Call&& c, const Scopes&) {
      nlohmann::json args = c.args().is_object() ? c.args() : nlohmann::json::object();
      // The command name is passed explicitly, because the call itself still carries the webview
      // address.
      desktop.window_command(std::move(c), "inner_size", args);
    });

    // The handlers capture only the pointer, which works because string literals live as long as
    // the program.
    for (const char* cmd : {"is_registered", "register", "unregister"})
      add(std::string("plugin:global-shortcut|") + cmd,
          [this, cmd](Call&& c, const Scopes&) { shortcut(std::move(c), cmd); });

    add("plugin:process|restart", [this](Call&& c, const Scopes&) { desktop.process_restart(std::move(c)); });
    add("plugin:updater|check", [](Call&& c, const Scopes&) { updater_check(std::move(c)); });
    add("plugin:updater|download_and_install",
        [](Call&& c, const Scopes&) { updater_download_and_install(std::move(c)); });
  }
};

Plugins::Plugins(platform::AppHandle& app, Desktop& desktop) : impl_(std::make_unique<Impl>(app, desktop)) {}
// Defined here, where Impl is complete; the unique_ptr could not destroy it where only a
// declaration is visible.
Plugins::~Plugins() = default;

// The result tells whether the address was a plugin's, not whether the command succeeded. On false
// the call is untouched and still the caller's to answer; on true it has been taken care of,
// including by a failure.
bool Plugins::handle(Call&& call, const CallOrigin& origin) {
  const std::string address = call.name();
  if (!address.starts_with("plugin:")) return false;
  // Comes before both lookups, so routes added at run time need a grant as well, and an address
  // without one gets the same refusal whether or not a handler exists.
  auto scopes = Authority::builtin().check(address, origin);
  if (!scopes) {
    call.fail(not_allowed_text(address));
    return true;
  }
  if (auto h = impl_->handlers.find(address); h != impl_->handlers.end()) {
    h->second(std::move(call), *scopes);
    return true;
  }
  std::function<void(Call &&)> routed;
  {
    // The function is copied under the lock and called after it is released. A handler that itself
    // calls route() would otherwise lock the same mutex twice, and replacing a route cannot
    // destroy a function that is running.
    std::lock_guard lock(impl_->mu);
    if (auto r = impl_->routes.find(address); r != impl_->routes.end()) routed = r->second;
  }
  if (routed) {
    routed(std::move(call));
  } else if (address.starts_with("plugin:updater|")) {
    // An updater address without a handler or route is reported as not found, in contrast to the
    // unsupported text for other plugins.
    call.fail("Command " + address + " not found");
  } else {
    call.fail(unsupported_text(address));
  }
  return true;
}

void Plugins::allow_path(const std::string& path, bool recursive) {
  std::error_code ec;
  // With the error code this does not throw: a path that is missing or cannot be examined counts
  // as a file, and `recursive` then has no effect.
  if (std::filesystem::is_directory(path, ec))
    impl_->fs_scope->allow_directory(path, recursive);
  else
    impl_->fs_scope->allow_file(path);
}

// Replaces the earlier links instead of adding to them; an empty list makes get_current answer
// null again.
void Plugins::set_current_deep_links(std::vector<std::string> urls) {
  std::lock_guard lock(impl_->mu);
  impl_->deep_links = std::move(urls);
}

void Plugins::route(const std::string& address, std::function<void(Call&&)> handler) {
  std::lock_guard lock(impl_->mu);
  // Assignment, unlike the emplace used for built-in handlers, lets a later registration replace
  // an earlier one.
  impl_->routes[address] = std::move(handler);
}

}  // namespace zudoze::host
