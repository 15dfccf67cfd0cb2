// The peer window of bench/typing.sh: a GTK 4 window holding one WebKitGTK
// view with the WebKit settings the app's own window applies (painting on the
// CPU, no page cache, the document-viewer cache model), loading the bare
// editor page from a local folder. Like the app's test build, it runs a page
// script once the page has loaded and prints what that script reports through
// "zudozeSmoke" as "SMOKE <text>" lines.
//   bare_editor_window PAGE-URI [SCRIPT]
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <iostream>

namespace {

const char* g_uri = nullptr;
const char* g_script = nullptr;

void on_smoke_message(WebKitUserContentManager*, JSCValue* v, gpointer) {
  char* s = jsc_value_to_string(v);
  std::cout << "SMOKE " << (s ? s : "") << std::endl;
  g_free(s);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED || g_script == nullptr) return;
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(g_script, &text, &size, nullptr)) return;
  webkit_web_view_evaluate_javascript(view, text, static_cast<gssize>(size), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
  g_free(text);
}

void activate(GtkApplication* app, gpointer) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), "Bare editor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
  WebKitWebContext* ctx = webkit_web_context_new();
  webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "zudozeSmoke", nullptr);
  g_signal_connect(ucm, "script-message-received::zudozeSmoke", G_CALLBACK(on_smoke_message), nullptr);
  // The same as the app's window (src/host/gtk/window_host.cpp).
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                            "settings", settings, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  g_object_unref(ctx);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_window_present(GTK_WINDOW(window));
  webkit_web_view_load_uri(view, g_uri);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bare_editor_window PAGE-URI [SCRIPT]\n";
    return 2;
  }
  g_uri = argv[1];
  g_script = argc > 2 ? argv[2] : nullptr;
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(activate), nullptr);
  // GApplication would take the page's address for a file to open.
  int status = g_application_run(G_APPLICATION(app), 1, argv);
  g_object_unref(app);
  return status;
}
