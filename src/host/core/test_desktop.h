// The test bridge's stand-in for the desktop: dialogs answered from a queue
// the test fills, a clipboard held in memory, the window's state recorded,
// and global shortcuts that the test presses.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/core/plugin_shortcut.h"
#include "host/core/plugins.h"

namespace zudoze::host {

class MemoryClipboard : public platform::Clipboard {
 public:
  Result<std::string> read_html() override;
  Result<std::string> read_text() override;
  Result<platform::ClipboardImage> read_image() override;
  Status write_text(const std::string& text) override;
  // What another program would have copied.
  void set_html(std::optional<std::string> html);
  void set_image(std::optional<platform::ClipboardImage> image);

 private:
  std::mutex mu_;
  std::optional<std::string> text_;
  std::optional<std::string> html_;
  std::optional<platform::ClipboardImage> image_;
};

class TestDesktop : public Desktop {
 public:
  // Shortcut presses go to the page through `events` (may be null).
  explicit TestDesktop(platform::EventSink* events = nullptr) : events_(events) {}
  void set_events(platform::EventSink* events);

  // The answer of the next dialog, as the page receives it: a path, a list
  // of paths or null for open; a path or null for save; true or false for a
  // message. With nothing queued, open and save are cancelled (null) and a
  // message is accepted (true).
  void queue_dialog_answer(nlohmann::json answer);

  struct ShownDialog {
    std::string command;  // "open", "save", "message"
    nlohmann::json args;
  };
  std::vector<ShownDialog> dialogs_shown();

  struct WindowState {
    bool fullscreen = false;
    bool focused = true;
    bool visible = true;
    bool minimized = false;
    bool maximized = true;
    bool closed = false;  // close or destroy was asked
    std::string title = "Zudoze";
  };
  WindowState window();
  void set_window(const WindowState& state);

  // Sends "Pressed" then "Released" for a registered shortcut, as the
  // desktop would; false when the shortcut is not registered.
  bool press_shortcut(const std::string& text);
  std::vector<std::string> registered_shortcuts();

  int restarts();

  void dialog_open(commands::Call call, const nlohmann::json& args) override;
  void dialog_save(commands::Call call, const nlohmann::json& args) override;
  void dialog_message(commands::Call call, const nlohmann::json& args) override;
  void window_command(commands::Call call, const std::string& command, const nlohmann::json& args) override;
  void shortcut_command(commands::Call call, const std::string& command, const nlohmann::json& args) override;
  void process_restart(commands::Call call) override;

 private:
  void answer_dialog(commands::Call& call, const std::string& command, const nlohmann::json& args,
                     nlohmann::json when_empty);

  struct Registered {
    Accelerator accelerator;
    std::string text;
    nlohmann::json handler;
  };

  std::mutex mu_;
  platform::EventSink* events_;
  std::deque<nlohmann::json> answers_;
  std::vector<ShownDialog> shown_;
  WindowState window_;
  std::vector<Registered> shortcuts_;
  int restarts_ = 0;
};

}  // namespace zudoze::host
