// The desktop behind the framework commands in the real window: file and
// message dialogs, the window's own operations, global shortcuts (X11 key
// grabs) and restarting the program.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/plugin_shortcut.h"
#include "host/core/plugins.h"

namespace zudoze::host {

class GtkDesktop : public Desktop {
 public:
  // `window` is the main window (held until this object goes). Shortcut
  // presses go to the page through app.events.
  GtkDesktop(GtkWindow* window, platform::AppHandle& app);
  ~GtkDesktop() override;

  void dialog_open(commands::Call call, const nlohmann::json& args) override;
  void dialog_save(commands::Call call, const nlohmann::json& args) override;
  void dialog_message(commands::Call call, const nlohmann::json& args) override;
  void window_command(commands::Call call, const std::string& command, const nlohmann::json& args) override;
  void shortcut_command(commands::Call call, const std::string& command, const nlohmann::json& args) override;
  void process_restart(commands::Call call) override;
  // Called when the page keeps the window open after a close request (the
  // user chose to stay because some text could not be written).
  void on_keep_open(std::function<void()> keep_open) { keep_open_ = std::move(keep_open); }

  struct Grab;

 private:
  void file_dialog(commands::Call call, const nlohmann::json& args, bool save);
  void window_main_thread(commands::Call& call, const std::string& command, const nlohmann::json& args);
  void shortcut_main_thread(commands::Call& call, const std::string& command, const nlohmann::json& args);
  static gboolean on_xevent(GdkDisplay* display, gpointer xevent, gpointer self);
  static void on_fullscreened(GObject*, GParamSpec*, gpointer self);

  GtkWindow* window_;
  platform::AppHandle& app_;
  std::function<void()> keep_open_;
  bool fullscreen_ = false;  // what was last asked for or reported
  gulong xevent_handler_ = 0;
  gulong fullscreen_handler_ = 0;
  std::vector<std::unique_ptr<Grab>> grabs_;
};

}  // namespace zudoze::host
