/*
 * Answers clipboard, dialog, window, shortcut and restart requests from fields in memory, which a
 * test sets up beforehand and inspects afterwards. Each class guards its fields with one mutex,
 * and the inspecting methods return copies, so a result does not change under the caller. Dialog,
 * window and restart calls change or read the state under the lock and are answered after it is
 * released. Shortcuts registered through a call stay listed until unregistered, and a simulated
 * press looks them up there.
 */
#include "host/core/test_desktop.h"

#include <algorithm>

namespace zudoze::host {

using commands::Call;

Result<std::string> MemoryClipboard::read_html() {
  std::lock_guard lock(mu_);
  // Unset is the error, not empty: an empty string that was stored is returned as a success.
  if (!html_) return err("The clipboard holds no HTML");
  return *html_;
}

Result<std::string> MemoryClipboard::read_text() {
  std::lock_guard lock(mu_);
  if (!text_) return err("The clipboard holds no text");
  return *text_;
}

Result<platform::ClipboardImage> MemoryClipboard::read_image() {
  std::lock_guard lock(mu_);
  if (!image_) return err("The clipboard holds no image");
  return *image_;
}

// A write replaces the whole clipboard, so HTML or an image set earlier can no longer be read.
// set_html and set_image leave the other formats alone, which lets a test offer several at once.
Status MemoryClipboard::write_text(const std::string& text) {
  std::lock_guard lock(mu_);
  text_ = text;
  html_.reset();
  image_.reset();
  return {};
}

void MemoryClipboard::set_image(std::optional<platform::ClipboardImage> image) {
  std::lock_guard lock(mu_);
  image_ = std::move(image);
}

void MemoryClipboard::set_html(std::optional<std::string> html) {
  std::lock_guard lock(mu_);
  html_ = std::move(html);
}

// The sink is not owned. press_shortcut uses its copy of the pointer after unlocking, so the old
// sink must outlive any press still under way.
void TestDesktop::set_events(platform::EventSink* events) {
  std::lock_guard lock(mu_);
  events_ = events;
}

// Answers are used in the order queued, one per dialog, whatever its kind: a path queued for an
// open goes to a message if that is shown first.
void TestDesktop::queue_dialog_answer(nlohmann::json answer) {
  std::lock_guard lock(mu_);
  answers_.push_back(std::move(answer));
}

std::vector<TestDesktop::ShownDialog> TestDesktop::dialogs_shown() {
  std::lock_guard lock(mu_);
  return shown_;
}

TestDesktop::WindowState TestDesktop::window() {
  std::lock_guard lock(mu_);
  return window_;
}

void TestDesktop::set_window(const WindowState& state) {
  std::lock_guard lock(mu_);
  window_ = state;
}

int TestDesktop::restarts() {
  std::lock_guard lock(mu_);
  return restarts_;
}

// Recording the dialog and taking its answer happen under one lock, so the order in the record
// matches the order of the answers. With one path queued, an open followed by a message gets the
// path and then `when_empty`, here true.
void TestDesktop::answer_dialog(Call& call, const std::string& command, const nlohmann::json& args,
                                nlohmann::json when_empty) {
  nlohmann::json answer;
  {
    std::lock_guard lock(mu_);
    shown_.push_back({command, args});
    if (answers_.empty()) {
      answer = std::move(when_empty);
    } else {
      answer = std::move(answers_.front());
      answers_.pop_front();
    }
  }
  // Answered outside the lock, since a reply that led back into this object would deadlock on the
  // mutex.
  call.reply_json(Json(answer));
}

void TestDesktop::dialog_open(Call call, const nlohmann::json& args) { answer_dialog(call, "open", args, nullptr); }
void TestDesktop::dialog_save(Call call, const nlohmann::json& args) { answer_dialog(call, "save", args, nullptr); }
void TestDesktop::dialog_message(Call call, const nlohmann::json& args) { answer_dialog(call, "message", args, true); }

namespace {

Json size_json(int w, int h) { return Json{{"width", w}, {"height", h}}; }
Json position_json(int x, int y) { return Json{{"x", x}, {"y", y}}; }

Json test_monitor() {
  Json m;
  m["name"] = "test";
  m["size"] = size_json(1920, 1080);
  m["position"] = position_json(0, 0);
  // The work area equals the full monitor, as if no panel took any space.
  m["workArea"] = Json{{"position", position_json(0, 0)}, {"size", size_json(1920, 1080)}};
  m["scaleFactor"] = 1.0;
  return m;
}

}  // namespace

// Setters and getters share `window_`, so a getter sees what an earlier command or set_window left
// there. Sizes, positions, theme and monitor are constants that no command changes.
void TestDesktop::window_command(Call call, const std::string& command, const nlohmann::json& args) {
  // A unique_lock, because both ways out release it before answering the call.
  std::unique_lock lock(mu_);
  WindowState& w = window_;
  Json answer;  // null unless a getter
  if (command == "set_fullscreen")
    w.fullscreen = args.value("value", false);
  else if (command == "set_focus")
    w.focused = true, w.minimized = false;
  else if (command == "show")
    w.visible = true;
  else if (command == "unminimize")
    w.minimized = false;
  else if (command == "close" || command == "destroy")
    w.closed = true, w.visible = false;
  else if (command == "keep_open")
    w.closed = false, w.visible = true;
  else if (command == "internal_toggle_maximize")
    w.maximized = !w.maximized;
  else if (command == "is_fullscreen")
    answer = w.fullscreen;
  else if (command == "is_focused")
    answer = w.focused;
  else if (command == "is_visible")
    answer = w.visible;
  else if (command == "is_minimized")
    answer = w.minimized;
  else if (command == "is_maximized")
    answer = w.maximized;
  else if (command == "is_decorated" || command == "is_resizable" || command == "is_maximizable" ||
           command == "is_minimizable" || command == "is_closable" || command == "is_enabled")
    answer = true;
  else if (command == "is_always_on_top")
    answer = false;
  else if (command == "set_title")
    w.title = args.value("value", std::string());
  else if (command == "title")
    answer = w.title;
  else if (command == "theme")
    answer = "light";
  else if (command == "scale_factor")
    answer = 1.0;
  else if (command == "inner_size" || command == "outer_size")
    answer = size_json(1100, 760);
  else if (command == "inner_position" || command == "outer_position" || command == "cursor_position")
    answer = position_json(0, 0);
  else if (command == "current_monitor" || command == "primary_monitor" || command == "monitor_from_point")
    answer = test_monitor();
  else if (command == "available_monitors")
    answer = Json::array({test_monitor()});
  else {
    lock.unlock();
    return call.fail(unsupported_text("plugin:window|" + command));
  }
  lock.unlock();
  call.reply_json(answer);
}

// The texts are all parsed before any state is touched, so one bad text fails the call with
// nothing changed. Entries are compared by parsed accelerator, not by spelling.
void TestDesktop::shortcut_command(Call call, const std::string& command, const nlohmann::json& args) {
  std::vector<std::pair<std::string, Accelerator>> parsed;
  for (const auto& t : args.value("shortcuts", nlohmann::json::array())) {
    auto a = parse_accelerator(t.get<std::string>());
    if (!a) return call.fail(a.error());
    parsed.emplace_back(t.get<std::string>(), *a);
  }
  std::lock_guard lock(mu_);
  auto find = [&](const Accelerator& a) {
    return std::find_if(shortcuts_.begin(), shortcuts_.end(), [&](const Registered& r) { return r.accelerator == a; });
  };
  // Looks at the first shortcut alone; an empty list gives false.
  if (command == "is_registered")
    return call.reply_json(Json(!parsed.empty() && find(parsed[0].second) != shortcuts_.end()));
  if (command == "register") {
    // Checked in full before anything is added: with A registered, a request for B and A fails and
    // leaves B unregistered.
    for (const auto& [text, a] : parsed)
      if (find(a) != shortcuts_.end()) return call.fail("The shortcut \"" + text + "\" is already registered");
    for (const auto& [text, a] : parsed) shortcuts_.push_back({a, text, args.value("handler", nlohmann::json())});
    return call.reply_null();
  }
  if (command == "unregister") {
    // A shortcut that is not registered is skipped, and the call still succeeds.
    for (const auto& [text, a] : parsed)
      if (auto it = find(a); it != shortcuts_.end()) shortcuts_.erase(it);
    return call.reply_null();
  }
  call.fail(unsupported_text("plugin:global-shortcut|" + command));
}

bool TestDesktop::press_shortcut(const std::string& text) {
  auto a = parse_accelerator(text);
  // Text that cannot be parsed gives the same false as a shortcut nobody registered.
  if (!a) return false;
  platform::EventSink* events;
  Registered hit;
  {
    std::lock_guard lock(mu_);
    auto it =
        std::find_if(shortcuts_.begin(), shortcuts_.end(), [&](const Registered& r) { return r.accelerator == *a; });
    if (it == shortcuts_.end()) return false;
    // Copied because the entry may be erased or moved by another call once the lock is released.
    hit = *it;
    events = events_;
  }
  // Without a sink nothing is emitted, yet the press still counts as a hit and returns true.
  if (events) {
    for (const char* state : {"Pressed", "Released"}) {
      Json payload;
      // The page gets the spelling given at registration, which may differ from `text`.
      payload["shortcut"] = hit.text;
      payload["handler"] = Json(hit.handler);
      payload["state"] = state;
      events->emit(kShortcutEvent, payload);
    }
  }
  return true;
}

std::vector<std::string> TestDesktop::registered_shortcuts() {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& r : shortcuts_) out.push_back(r.text);
  return out;
}

void TestDesktop::process_restart(Call call) {
  {
    std::lock_guard lock(mu_);
    // A restart is just counted, so the process goes on and can answer the call.
    ++restarts_;
  }
  call.reply_null();
}

}  // namespace zudoze::host
