// The desktop window: GTK 4 + WebKitGTK, the page served from the embedded
// build through a custom secure scheme, the command bridge (only the app's
// own page, in its top frame, may call), events to the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/host_core.h"

namespace zudoze::host {

class WindowHost;

// Runs work on the GTK main loop.
class GtkMainLoop : public platform::MainLoop {
 public:
  void post(std::function<void()> fn) override;
};

// Events to the page, delivered on the main loop by evaluating script.
class PageEvents : public platform::EventSink {
 public:
  explicit PageEvents(platform::MainLoop& loop) : loop_(loop) {}
  void emit(const std::string& event, Json payload) override;
  void attach(WebKitWebView* view) { view_ = view; }

 private:
  platform::MainLoop& loop_;
  WebKitWebView* view_ = nullptr;  // touched on the main loop only
};

class WindowHost {
 public:
  WindowHost(GtkApplication* gtk_app, platform::AppHandle& app, PageEvents& events);
  ~WindowHost();

  // The first launch: builds the window "main" and scans the arguments.
  void start(const std::vector<std::string>& args);
  // A later launch of the program, handed over by the single instance.
  void second_instance(const std::vector<std::string>& args, const std::string& cwd);

  void bring_forward();
  GtkWindow* window() { return GTK_WINDOW(window_); }
  WebKitWebView* view() { return view_; }
  HostCore& core() { return *core_; }

  // The nonce the top frame's bridge script adds to every request.
  const std::string& frame_nonce() const { return nonce_; }

 private:
  void build_window();
  void register_schemes(WebKitWebContext* ctx);
  void install_bridge(WebKitUserContentManager* ucm);
  void install_drop_target();

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static GdkDragAction on_drag_enter(GtkDropTarget*, double x, double y, gpointer self);
  static GdkDragAction on_drag_motion(GtkDropTarget*, double x, double y, gpointer self);
  static void on_drag_leave(GtkDropTarget*, gpointer self);
  static gboolean on_drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer self);
  static gboolean on_close_request(GtkWindow*, gpointer self);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self);
#ifdef ZUDOZE_SMOKE_HOOKS
  static void on_smoke_message(WebKitUserContentManager*, JSCValue* value, gpointer);
#endif

  GtkApplication* gtk_app_;
  platform::AppHandle& app_;
  PageEvents& events_;
  std::unique_ptr<HostCore> core_;
  std::unique_ptr<Desktop> desktop_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string nonce_;
  // The address of the link the user last clicked in the app's own top
  // document, as its bridge script reported it: the one link a navigation
  // may hand to the system. Links in inner frames never get here.
  std::string clicked_link_;
  // A close asks the page first (it writes what is unsaved); this timer ends
  // the window anyway when the page does not answer.
  guint close_timer_ = 0;
  // When the page's process last ended and was restarted, to stop a page
  // that ends at every start from being restarted for ever.
  std::vector<gint64> restarts_;
};

}  // namespace zudoze::host
