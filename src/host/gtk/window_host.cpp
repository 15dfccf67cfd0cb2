#include "host/gtk/window_host.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gunixinputstream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "common/fs.h"
#include "common/inside_root.h"
#include "common/text.h"
#include "host/gtk/desktop_entry.h"
#include "host/gtk/main_thread.h"
#include "host/gtk/pdf_export.h"
#include "crypto/crypto.h"
#include "host/core/static_files.h"

#if __has_include("host/gtk/desktop_gtk.h")
#include "host/gtk/desktop_gtk.h"
#define ZUDOZE_HAVE_GTK_DESKTOP 1
#endif

namespace zudoze::host {

namespace {

// A press opens the page's menus under the pointer, but the engine keeps the
// tooltip of the element pressed until the pointer moves, so it appeared over
// the menu's first entry. As in the desktop's own widgets, no tooltip shows
// after a press until the pointer has moved.
struct TooltipQuiet {
  bool quiet = false;
  double x = 0;
  double y = 0;
};

void quiet_tooltips_after_press(GtkWidget* view) {
  auto* state = new TooltipQuiet();
  g_object_set_data_full(
      G_OBJECT(view), "zudoze-tooltip-quiet", state, +[](gpointer p) { delete static_cast<TooltipQuiet*>(p); });
  GtkGesture* press = gtk_gesture_click_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(press), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(press), GTK_PHASE_CAPTURE);
  g_signal_connect(press, "pressed", G_CALLBACK(+[](GtkGestureClick*, int, double x, double y, TooltipQuiet* q) {
                     q->quiet = true;
                     q->x = x;
                     q->y = y;
                   }),
                   state);
  gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(press));
  GtkEventController* motion = gtk_event_controller_motion_new();
  gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
  g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion*, double x, double y, TooltipQuiet* q) {
                     if (q->quiet && (x - q->x) * (x - q->x) + (y - q->y) * (y - q->y) > 9) q->quiet = false;
                   }),
                   state);
  gtk_widget_add_controller(view, motion);
  g_signal_connect(view, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget* w, int, int, gboolean, GtkTooltip*, TooltipQuiet* q) -> gboolean {
                     if (!q->quiet) return FALSE;
                     g_signal_stop_emission_by_name(w, "query-tooltip");
                     return FALSE;
                   }),
                   state);
}

constexpr const char* kAppScheme = "zudoze-app";
constexpr const char* kAppOrigin = "zudoze-app://localhost";
constexpr const char* kAssetScheme = "asset";
constexpr const char* kResourcePrefix = "/com/diridedovu/zudoze/dist";
// The script world of the command bridge (see install_bridge).
constexpr const char* kBridgeWorld = "zudoze-bridge";
// A file the user opened (a video, a large PDF) may be bigger than any
// picture, but still has an end.
constexpr uint64_t kUserFileCap = uint64_t{16} << 30;

std::string random_hex(size_t bytes) {
  auto hex = crypto::random_hex(bytes);
  if (!hex) {
    // Without a random source no nonce can be trusted: refuse to start.
    std::cerr << "no random source available\n";
    std::exit(1);
  }
  return *hex;
}

void finish_with_bytes(WebKitURISchemeRequest* request, GBytes* bytes, const std::string& mime, int status,
                       const char* extra_header_name = nullptr, const char* extra_header_value = nullptr) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Cache-Control", "no-cache");
  if (extra_header_name) soup_message_headers_append(headers, extra_header_name, extra_header_value);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_not_found(WebKitURISchemeRequest* request) {
  static const char body[] = "Not found";
  GBytes* bytes = g_bytes_new_static(body, sizeof body - 1);
  finish_with_bytes(request, bytes, "text/plain", 404);
  g_bytes_unref(bytes);
}

// The page: files of the embedded build.
void serve_app(WebKitURISchemeRequest* request, gpointer) {
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  char* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
  std::string rel = unescaped ? unescaped : "";
  g_free(unescaped);
  if (rel.empty() || rel[0] != '/' || !is_safe_relative(rel.substr(1))) return finish_not_found(request);
  GBytes* bytes =
      g_resources_lookup_data((std::string(kResourcePrefix) + rel).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
  if (!bytes) return finish_not_found(request);
  finish_with_bytes(request, bytes, mime_type_for(rel), 200);
  g_bytes_unref(bytes);
}

// Local files as addresses the page can load ("asset://localhost/<path>").
// Only the app's own origin may read the answers (CORS). A document shown
// through this scheme runs sandboxed in an opaque origin of its own, so it can
// neither call commands nor read other files through the scheme, and no
// answer is taken for another type than the one named.
// A file a note names comes with "?root=<folder>", the farthest folder the
// note may reach: the file served is the one its name leads to, and that
// must lie inside the folder (a link beside a note may point anywhere). Only
// regular files are served, so a FIFO cannot block this thread and a device
// cannot stream without end.
void serve_asset(WebKitURISchemeRequest* request, gpointer) {
  const char* raw = webkit_uri_scheme_request_get_path(request);
  char* unescaped = g_uri_unescape_string(raw ? raw : "", nullptr);
  std::string path = unescaped ? unescaped : "";
  g_free(unescaped);
  if (path.empty() || path[0] != '/') return finish_not_found(request);
  std::string root;
  if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED_QUERY, nullptr)) {
    if (const char* query = g_uri_get_query(uri)) {
      if (GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr)) {
        if (auto* r = static_cast<const char*>(g_hash_table_lookup(params, "root"))) root = r;
        g_hash_table_unref(params);
      }
    }
    g_uri_unref(uri);
  }
  if (!root.empty() && root[0] != '/') return finish_not_found(request);
  auto file = open_inside_root(path, root, root.empty() ? kUserFileCap : kOutsideFileCap);
  if (!file) return finish_not_found(request);
  const auto size = static_cast<gint64>(file->size);
  GInputStream* in = g_unix_input_stream_new(file->fd.release(), TRUE);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(in, size);
  webkit_uri_scheme_response_set_content_type(response, mime_type_for(path).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kAppOrigin);
  soup_message_headers_append(headers, "Content-Security-Policy", "sandbox");
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(in);
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

void GtkMainLoop::post(std::function<void()> fn) { run_on_main(std::move(fn)); }

void PageEvents::emit(const std::string& event, Json payload) {
  std::string script =
      "window.__zudozeEvent&&window.__zudozeEvent(" + dump_json(Json(event)) + "," + dump_json(payload) + ");";
  loop_.post([this, script = std::move(script)] {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                          nullptr, nullptr, nullptr);
  });
}

WindowHost::WindowHost(GtkApplication* gtk_app, platform::AppHandle& app, PageEvents& events)
    : gtk_app_(gtk_app), app_(app), events_(events), nonce_(random_hex(24)) {
  core_ = std::make_unique<HostCore>(app_, [this] { bring_forward(); });
  commands::register_pdf_commands(core_->dispatcher());
}

WindowHost::~WindowHost() = default;

void WindowHost::start(const std::vector<std::string>& args) {
  app_.args = args;
  build_window();
  register_desktop_entry();
  core_->hand_off().scan_startup_args(args);
  std::vector<std::string> links;
  for (size_t i = 1; i < args.size(); ++i)
    if (app::is_capture_link(args[i])) links.push_back(args[i]);
  if (core_->plugins()) core_->plugins()->set_current_deep_links(links);
}

void WindowHost::second_instance(const std::vector<std::string>& args, const std::string& cwd) {
  core_->hand_off().on_second_instance(args, cwd);
}

void WindowHost::bring_forward() {
  if (!window_) return;
  GtkWindow* w = GTK_WINDOW(window_);
  if (gtk_window_is_active(w) == FALSE) gtk_window_unminimize(w);
  gtk_widget_set_visible(window_, TRUE);
  gtk_window_present(w);
}

void WindowHost::register_schemes(WebKitWebContext* ctx) {
  webkit_web_context_register_uri_scheme(ctx, kAppScheme, serve_app, this, nullptr);
  webkit_web_context_register_uri_scheme(ctx, kAssetScheme, serve_asset, this, nullptr);
  WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
  // Secure, so that crypto.subtle and the clipboard work; the origin never
  // changes between versions, so local storage stays where it was.
  webkit_security_manager_register_uri_scheme_as_secure(sm, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_secure(sm, kAssetScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, kAssetScheme);
}

void WindowHost::install_bridge(WebKitUserContentManager* ucm) {
  // The message handler and the script that uses it live in a script world of
  // their own, injected into the top frame of the app's origin only: no page
  // script, in any frame, can see the handler or the nonce. The page's door
  // is a pair of DOM events on its own document ("zudoze-request" with the
  // JSON text {id, cmd, args}, answered by "zudoze-answer" with {id, answer});
  // a frame of another origin cannot reach that document at all. (A frame of
  // the app's own origin could, as any same-origin script can; the app's
  // scheme serves only the embedded build, and local files are shown in
  // opaque origins, so no other content runs in this origin.)
  std::string script = R"JS((() => {
  if (window !== window.top || location.origin !== ")JS" +
                       std::string(kAppOrigin) + R"JS(") return;
  const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudoze;
  if (!h) return;
  const nonce = ")JS" + nonce_ +
                       R"JS(";
  const doc = document;
  const answer = (id, text) =>
    doc.dispatchEvent(new CustomEvent("zudoze-answer", { detail: JSON.stringify({ id, answer: text }) }));
  // A link the user clicks in this document (never in a frame: events do not
  // leave their document) is named to the window before it navigates, so
  // only it may leave for the system's browser.
  const linkOf = (e) => {
    for (const n of e.composedPath()) {
      if (!(n instanceof Element) || (n.localName !== "a" && n.localName !== "area")) continue;
      const href = n.getAttribute("href") ?? n.getAttribute("xlink:href");
      if (href !== null) return href;
    }
    return null;
  };
  for (const type of ["click", "auxclick"]) {
    doc.addEventListener(type, (e) => {
      const href = linkOf(e);
      if (href === null) return;
      let link;
      try { link = new URL(href, doc.baseURI).href; } catch (_) { return; }
      h.postMessage({ link, nonce }).catch(() => {});
    }, true);
  }
  doc.addEventListener("zudoze-request", (e) => {
    if (typeof e.detail !== "string") return;
    let m;
    try { m = JSON.parse(e.detail); } catch (_) { return; }
    if (!m || typeof m !== "object" || typeof m.id !== "number") return;
    h.postMessage({ cmd: m.cmd, args: m.args, nonce }).then(
      (text) => answer(m.id, text),
      (err) => answer(m.id, JSON.stringify({ error: String(err) })));
  });
})();)JS";
  const char* allow[] = {"zudoze-app://localhost/*", nullptr};
  WebKitUserScript* us =
      webkit_user_script_new_for_world(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow, nullptr);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_script_unref(us);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "zudoze", kBridgeWorld);
  g_signal_connect(ucm, "script-message-with-reply-received::zudoze", G_CALLBACK(on_message), this);
}

gboolean WindowHost::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  JSCContext* ctx = jsc_value_get_context(value);
  char* text = jsc_value_to_json(value, 0);
  std::string json = text ? text : "";
  g_free(text);

  auto answer_now = [&](bool ok, const std::string& body) {
    std::string out = answer_envelope(ok, body);
    JSCValue* v = jsc_value_new_string(ctx, out.c_str());
    webkit_script_message_reply_return_value(reply, v);
    g_object_unref(v);
  };

  nlohmann::json msg;
  try {
    msg = nlohmann::json::parse(json);
  } catch (...) {
    answer_now(false, dump_json(Json("Malformed request")));
    return TRUE;
  }
  const std::string uri = self->view_ ? (webkit_web_view_get_uri(self->view_) ?: "") : "";
  const bool app_page = starts_with(uri, kAppOrigin);
  // Any frame may post anything: a field of another kind reads as absent
  // rather than throwing out of this handler.
  auto text_field = [&msg](const char* key) {
    auto it = msg.find(key);
    return it != msg.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  const bool top_frame = msg.is_object() && text_field("nonce") == self->nonce_;
  const std::string cmd = text_field("cmd");
  if (!app_page || !top_frame) {
    // Only the bridge's own script can post here; this is the second line,
    // should the window show another page.
    answer_now(false, dump_json(Json("Command " + cmd + " not allowed: only the app's own page may call commands")));
    return TRUE;
  }
  if (msg.contains("link")) {
    self->clicked_link_ = text_field("link");
    answer_now(true, "null");
    return TRUE;
  }
  nlohmann::json args = msg.contains("args") ? std::move(msg["args"]) : nlohmann::json::object();

  g_object_ref(ctx);
  webkit_script_message_reply_ref(reply);
  CallOrigin origin;
  origin.window_label = "main";
  self->core_->handle_request(cmd, std::move(args), false, origin, [self, ctx, reply](bool ok, std::string json) {
    self->app_.main_loop->post([ctx, reply, ok, json = std::move(json)] {
      std::string out = answer_envelope(ok, json);
      JSCValue* v = jsc_value_new_string(ctx, out.c_str());
      webkit_script_message_reply_return_value(reply, v);
      g_object_unref(v);
      webkit_script_message_reply_unref(reply);
      g_object_unref(ctx);
    });
  });
  return TRUE;
}

gboolean WindowHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  const std::string uri = webkit_uri_request_get_uri(req) ?: "";
  const bool external = starts_with(uri, "http:") || starts_with(uri, "https:") || starts_with(uri, "mailto:") ||
                        starts_with(uri, "tel:");
  const bool clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  if (clicked && webkit_navigation_action_get_mouse_button(action) > 1) {
    // A middle click would otherwise follow the link where it stands (a
    // frame's link included); only a left click or a key follows a link here.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (external && (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || clicked)) {
    // Links of the app's own page leave the app for the system's default
    // program. A link in a frame (an HTML file's preview, a message body)
    // goes nowhere from here: those viewers ask the user first and open it
    // through the page themselves.
    const bool own_link = !self->clicked_link_.empty() && uri == self->clicked_link_;
    if (own_link) {
      self->clicked_link_.clear();
      if (self->app_.launcher) (void)self->app_.launcher->open_uri(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

namespace {

Json drop_position(double x, double y) {
  Json p = Json::object();
  p["x"] = x;
  p["y"] = y;
  return p;
}

}  // namespace

GdkDragAction WindowHost::on_drag_enter(GtkDropTarget*, double x, double y, gpointer data) {
  Json payload = Json::object();
  payload["paths"] = Json::array();
  payload["position"] = drop_position(x, y);
  static_cast<WindowHost*>(data)->app_.events->emit("zudoze://drag-enter", payload);
  return GDK_ACTION_COPY;
}

GdkDragAction WindowHost::on_drag_motion(GtkDropTarget*, double x, double y, gpointer data) {
  Json payload = Json::object();
  payload["position"] = drop_position(x, y);
  static_cast<WindowHost*>(data)->app_.events->emit("zudoze://drag-over", payload);
  return GDK_ACTION_COPY;
}

void WindowHost::on_drag_leave(GtkDropTarget*, gpointer data) {
  static_cast<WindowHost*>(data)->app_.events->emit("zudoze://drag-leave", Json(nullptr));
}

gboolean WindowHost::on_drop(GtkDropTarget*, const GValue* value, double x, double y, gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  if (!G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST)) return FALSE;
  Json paths = Json::array();
  for (GSList* l = gdk_file_list_get_files(static_cast<GdkFileList*>(g_value_get_boxed(value))); l; l = l->next) {
    char* p = g_file_get_path(G_FILE(l->data));
    if (!p) continue;
    paths.push_back(std::string(p));
    // A dropped item joins the page's file scope, as a picked one does.
    if (self->core_->plugins()) self->core_->plugins()->allow_path(p, true);
    g_free(p);
  }
  Json payload = Json::object();
  payload["paths"] = paths;
  payload["position"] = drop_position(x, y);
  self->app_.events->emit("zudoze://drag-drop", payload);
  return TRUE;
}

void WindowHost::install_drop_target() {
  // Files dropped on the window reach the page with their paths.
  GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
  g_signal_connect(target, "enter", G_CALLBACK(on_drag_enter), this);
  g_signal_connect(target, "motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(target, "leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(target, "drop", G_CALLBACK(on_drop), this);
  gtk_widget_add_controller(window_, GTK_EVENT_CONTROLLER(target));
}

#ifdef ZUDOZE_SMOKE_HOOKS
void WindowHost::on_smoke_message(WebKitUserContentManager*, JSCValue* v, gpointer) {
  char* s = jsc_value_to_string(v);
  std::cout << "SMOKE " << (s ? s : "") << std::endl;
  g_free(s);
}
#endif

void WindowHost::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
#ifdef ZUDOZE_SMOKE_HOOKS
  // Test builds only: run a script in the loaded page and print what it
  // reports, so the smoke test can drive the real window.
  if (event != WEBKIT_LOAD_FINISHED) return;
  std::cout << "LOADED " << (webkit_web_view_get_uri(view) ?: "") << std::endl;
  const char* script_path = std::getenv("ZUDOZE_SMOKE_SCRIPT");
  if (!script_path) return;
  auto script = read_file(script_path);
  if (!script) return;
  webkit_web_view_evaluate_javascript(view, script->c_str(), static_cast<gssize>(script->size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
#else
  (void)view;
  (void)event;
  (void)data;
#endif
}

// The page keeps typed text in its session and writes it a moment later: a
// close first lets it write that, and it destroys the window itself.
constexpr guint kCloseGraceMs = 3000;

gboolean WindowHost::on_close_request(GtkWindow*, gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  if (self->close_timer_ != 0) return TRUE;
  self->app_.events->emit("zudoze://close-requested", Json(nullptr));
  self->close_timer_ = g_timeout_add_once(
      kCloseGraceMs,
      [](gpointer d) {
        auto* host = static_cast<WindowHost*>(d);
        host->close_timer_ = 0;
        gtk_window_destroy(GTK_WINDOW(host->window_));
      },
      self);
  return TRUE;
}

// The page's process ended (a crash, or killed from outside): the window
// would keep its last frame and take no keys. Loading the page again restores
// the session, unsaved text included, as at every start; the page says in its
// status bar that it was restarted. A page that keeps ending right after its
// start is shown a plain message instead of being restarted for ever.
constexpr size_t kMaxRestarts = 3;
constexpr gint64 kRestartWindowUs = 60 * G_USEC_PER_SEC;

void WindowHost::on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  std::cerr << "web process ended (" << static_cast<int>(reason) << ")" << std::endl;
  // A close in progress ends the window anyway.
  if (self->close_timer_ != 0) return;
  const gint64 now = g_get_monotonic_time();
  std::erase_if(self->restarts_, [now](gint64 t) { return now - t > kRestartWindowUs; });
  if (self->restarts_.size() >= kMaxRestarts) {
    static const char page[] =
        "<!doctype html><meta charset=utf-8><body style=\"font:15px sans-serif;margin:40px\">"
        "<h1>Zudoze stopped</h1><p>The page stopped several times in a row and was not started again. "
        "Close the window and open Zudoze again; unsaved notes are kept in the session.</p>";
    webkit_web_view_load_html(view, page, nullptr);
    return;
  }
  self->restarts_.push_back(now);
  webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/index.html?restarted=1").c_str());
}

void WindowHost::build_window() {
  window_ = gtk_application_window_new(gtk_app_);
  gtk_window_set_title(GTK_WINDOW(window_), kProductName);
  gtk_window_set_default_size(GTK_WINDOW(window_), 1100, 760);
  gtk_widget_set_size_request(window_, 720, 520);
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(window_));
  gtk_icon_theme_add_resource_path(theme, "/com/diridedovu/zudoze/icons");
  gtk_window_set_icon_name(GTK_WINDOW(window_), kIdentifier);

  const std::filesystem::path data = app_.data_dir / "webview";
  WebKitNetworkSession* session = webkit_network_session_new((data / "data").c_str(), (data / "cache").c_str());
  WebKitWebContext* ctx = webkit_web_context_new();
  // One page for the life of the window, served from the program itself: no
  // memory cache of decoded resources sized for browsing, and no earlier page
  // kept alive for going back.
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  register_schemes(ctx);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  install_bridge(ucm);
#ifdef ZUDOZE_SMOKE_HOOKS
  // Test builds only: page storage the window checks start from (a first
  // start without the tips tour, say), set before the page's own code runs.
  if (const char* preload = std::getenv("ZUDOZE_SMOKE_PRELOAD"); preload && *preload) {
    WebKitUserScript* pre = webkit_user_script_new(preload, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, pre);
    webkit_user_script_unref(pre);
  }
  webkit_user_content_manager_register_script_message_handler(ucm, "zudozeSmoke", nullptr);
  g_signal_connect(ucm, "script-message-received::zudozeSmoke", G_CALLBACK(on_smoke_message), nullptr);
#endif
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // A document editor with no 3D or video: painting on the CPU spares the
  // compositing layers' buffers that both processes would otherwise hold for
  // every scrolling panel (most of the window's memory beyond the engine's own).
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "web-context", ctx,
                                       "user-content-manager", ucm, "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  g_object_unref(ctx);
  g_object_unref(session);
  events_.attach(view_);
  // Events that arrive while the window is being taken down go nowhere.
  g_signal_connect_swapped(view_, "destroy", G_CALLBACK(+[](PageEvents* events) { events->attach(nullptr); }),
                           &events_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  quiet_tooltips_after_press(GTK_WIDGET(view_));
  // Printing a note starts from the print document's page: A4 and its margins.
  g_signal_connect(view_, "print", G_CALLBACK(+[](WebKitWebView*, WebKitPrintOperation* op, gpointer) -> gboolean {
                     use_document_page_setup(op);
                     return FALSE;
                   }),
                   nullptr);
  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
  // The page answers every key itself (Ctrl+Tab and Ctrl+Shift+Tab switch its
  // tabs). The window's own Tab bindings would move the keyboard focus off the
  // web view on the same keys, so the next letters would go nowhere and a
  // later Tab would put them back into whichever element had the focus before.
  g_signal_connect(window_, "move-focus", G_CALLBACK(+[](GtkWidget* w, GtkDirectionType, gpointer) {
                     g_signal_stop_emission_by_name(w, "move-focus");
                   }),
                   nullptr);
  g_signal_connect_swapped(window_, "destroy", G_CALLBACK(+[](WindowHost* self) {
                             if (self->close_timer_ != 0) g_source_remove(self->close_timer_);
                             self->close_timer_ = 0;
                           }),
                           this);

#ifdef ZUDOZE_HAVE_GTK_DESKTOP
  auto desktop = std::make_unique<GtkDesktop>(GTK_WINDOW(window_), app_);
  // The page asked the user and the user stays: the close in progress ends here.
  desktop->on_keep_open([this] {
    if (close_timer_ != 0) g_source_remove(close_timer_);
    close_timer_ = 0;
  });
  desktop_ = std::move(desktop);
  core_->set_desktop(desktop_.get());
#endif

  gtk_window_set_child(GTK_WINDOW(window_), GTK_WIDGET(view_));
  install_drop_target();
  gtk_window_maximize(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
  webkit_web_view_load_uri(view_, (std::string(kAppOrigin) + "/index.html").c_str());
}

}  // namespace zudoze::host
