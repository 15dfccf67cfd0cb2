#include "host/gtk/pdf_export.h"

#include <gtk/gtk.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/fs.h"
#include "common/json.h"
#include "host/core/static_files.h"
#include "host/gtk/main_thread.h"

namespace zudoze::host {

namespace {

// The document is served to its own view only, through a scheme of its own:
// a page of that origin may not load local files, and the view has no
// command bridge, no script message handlers and no shared storage. Its
// pictures come the same way ("pic/<i>" beside the document): only the files
// the export was given, by their number.
constexpr const char* kScheme = "zudoze-pdf";
constexpr const char* kDocumentPrefix = "zudoze-pdf://export/";
// Longer than the page waits, so a load that never finishes still ends the
// job and frees its view and temporary file.
constexpr guint kExportTimeLimitSeconds = 120;

std::atomic<uint64_t> export_counter{0};

struct Export {
  platform::AppHandle* app = nullptr;
  uint64_t n = 0;
  std::string output_path;
  fs::path temp;
  fs::path partial;  // the PDF while it is being printed
  std::string doc_uri;
  std::vector<std::string> pictures;  // by number; "" for a reference that was refused
  std::function<void(Status)> started;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* op = nullptr;
  guint timeout_id = 0;
  bool navigated = false;
  bool print_started = false;
  bool finished = false;
  std::string print_error;
};

// Exports whose view exists, by number. Touched on the main thread only.
std::map<uint64_t, Export*>& live_exports() {
  static std::map<uint64_t, Export*> m;
  return m;
}

void finish(Export* e, const Status& outcome);

void finish_not_found(WebKitURISchemeRequest* request, const char* text) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const char* type) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// Reads "<n>/" (the document) or "<n>/pic/<i>" (a picture): the export's number
// and, for a picture, its number; false for anything else.
bool parse_export_path(std::string_view path, uint64_t& n, std::optional<size_t>& picture) {
  auto number = [](std::string_view& s, uint64_t& out) {
    size_t i = 0;
    out = 0;
    while (i < s.size() && i < 18 && s[i] >= '0' && s[i] <= '9') out = out * 10 + static_cast<uint64_t>(s[i++] - '0');
    if (i == 0 || (i < s.size() && s[i] >= '0' && s[i] <= '9')) return false;
    s.remove_prefix(i);
    return true;
  };
  if (path.empty() || path[0] != '/') return false;
  path.remove_prefix(1);
  if (!number(path, n)) return false;
  if (path == "/") return true;
  constexpr std::string_view kPic = "/pic/";
  if (path.substr(0, kPic.size()) != kPic) return false;
  path.remove_prefix(kPic.size());
  uint64_t i = 0;
  if (!number(path, i) || !path.empty()) return false;
  picture = static_cast<size_t>(i);
  return true;
}

void serve_picture(WebKitURISchemeRequest* request, const std::string& file) {
  if (file.empty()) return finish_not_found(request, "Not found");
  GFile* f = g_file_new_for_path(file.c_str());
  GError* error = nullptr;
  GFileInputStream* in = g_file_read(f, nullptr, &error);
  g_object_unref(f);
  if (!in) {
    std::string text = error && error->message ? error->message : "Not found";
    g_clear_error(&error);
    return finish_not_found(request, text.c_str());
  }
  struct stat st {};
  const gint64 size = ::stat(file.c_str(), &st) == 0 ? static_cast<gint64>(st.st_size) : -1;
  finish_with_stream(request, G_INPUT_STREAM(in), size, mime_type_for(file).c_str());
  g_object_unref(in);
}

void serve_document(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  uint64_t n = 0;
  std::optional<size_t> picture;
  Export* e = nullptr;
  if (path && parse_export_path(path, n, picture)) {
    auto it = live_exports().find(n);
    if (it != live_exports().end() && it->second->view == webkit_uri_scheme_request_get_web_view(request))
      e = it->second;
  }
  if (e && picture) return serve_picture(request, *picture < e->pictures.size() ? e->pictures[*picture] : "");
  auto text = e ? read_file(e->temp) : Result<std::string>(err("Not found"));
  if (!text.ok()) return finish_not_found(request, text.error().c_str());
  const gsize size = text->size();
  GBytes* bytes = g_bytes_new(text->data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish_with_stream(request, stream, static_cast<gint64>(size), "text/html; charset=utf-8");
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

WebKitWebContext* export_context() {
  static WebKitWebContext* context = [] {
    WebKitWebContext* c = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(c, kScheme, serve_document, nullptr, nullptr);
    return c;
  }();
  return context;
}

WebKitNetworkSession* export_session() {
  static WebKitNetworkSession* session = webkit_network_session_new_ephemeral();
  return session;
}

WebKitSettings* export_settings() {
  return webkit_settings_new_with_settings(
      // The page draws diagrams before it sends the document: nothing in it
      // needs to run, and a note's own script could read what the document
      // carries and send it away.
      "enable-javascript", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "enable-developer-extras", FALSE, "enable-html5-local-storage", FALSE, "default-charset", "utf-8",
      "print-backgrounds", TRUE, nullptr);
}

Json done_payload(const Export& e, const Status& outcome) {
  Json p = Json::object();
  if (outcome.ok()) {
    p["ok"] = true;
  } else {
    p["error"] = outcome.error();
    p["ok"] = false;
  }
  p["outputPath"] = e.output_path;
  return p;
}

gboolean destroy_later(gpointer data) {
  auto* e = static_cast<Export*>(data);
  if (e->op) {
    g_signal_handlers_disconnect_by_data(e->op, e);
    g_object_unref(e->op);
  }
  if (e->view) g_signal_handlers_disconnect_by_data(e->view, e);
  if (e->window) gtk_window_destroy(GTK_WINDOW(e->window));
  delete e;
  return G_SOURCE_REMOVE;
}

// Every export that got a view ends here exactly once: temporary file gone,
// view closed, then the event.
void finish(Export* e, const Status& outcome) {
  if (e->finished) return;
  e->finished = true;
  if (e->timeout_id) {
    g_source_remove(e->timeout_id);
    e->timeout_id = 0;
  }
  std::error_code ec;
  fs::remove(e->temp, ec);
  if (!e->partial.empty()) fs::remove(e->partial, ec);
  live_exports().erase(e->n);
  if (e->view) webkit_web_view_stop_loading(e->view);
  // The view may be inside one of its own signal handlers: it goes once
  // the stack has unwound.
  g_idle_add(destroy_later, e);
  if (e->app && e->app->events) e->app->events->emit(kPdfExportDoneEvent, done_payload(*e, outcome));
}

std::string error_text(const GError* error, const char* fallback) {
  return error && error->message && *error->message ? std::string(error->message) : std::string(fallback);
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* e = static_cast<Export*>(data);
  if (e->print_error.empty()) e->print_error = error_text(error, "Printing the PDF failed.");
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  auto* e = static_cast<Export*>(data);
  if (!e->print_error.empty()) return finish(e, err(e->print_error));
  // A print that reports no failure must still have produced the file.
  struct stat st {};
  if (::stat(e->partial.c_str(), &st) != 0) return finish(e, err(last_os_error()));
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return finish(e, err("The PDF file was not written: " + e->output_path));
  if (int fd = ::open(e->partial.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  if (::rename(e->partial.c_str(), e->output_path.c_str()) != 0) return finish(e, err(last_os_error()));
  e->partial.clear();
  finish(e, {});
}

// The PDF is printed beside its target under a name of its own and renamed
// into place once complete: a failed print never destroys a PDF that was
// there before.
Result<fs::path> reserve_partial_file(const fs::path& target) {
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
    fs::path p = target.parent_path() / (".zudoze-export-" + std::string(suffix) + ".pdf");
    auto made = write_file_exclusive(p, "");
    if (made.ok()) return p;
    if (made.error() != os_error_text(EEXIST)) return std::move(made).take_error();
  }
  return err(os_error_text(EEXIST));
}

void print_document(Export* e) {
  GError* error = nullptr;
  char* uri = g_filename_to_uri(e->output_path.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error_text(error, "Not a file path");
    g_clear_error(&error);
    return finish(e, err(text));
  }
  g_free(uri);
  auto partial = reserve_partial_file(fs::path(e->output_path));
  if (!partial.ok()) return finish(e, std::move(partial).take_error());
  e->partial = std::move(partial.value());
  uri = g_filename_to_uri(e->partial.c_str(), nullptr, &error);
  if (!uri) {
    std::string text = error_text(error, "Not a file path");
    g_clear_error(&error);
    return finish(e, err(text));
  }

  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set_paper_size(settings, a4);
  gtk_print_settings_set_orientation(settings, GTK_PAGE_ORIENTATION_PORTRAIT);

  e->op = webkit_print_operation_new(e->view);
  webkit_print_operation_set_print_settings(e->op, settings);
  use_document_page_setup(e->op);
  g_signal_connect(e->op, "failed", G_CALLBACK(on_print_failed), e);
  g_signal_connect(e->op, "finished", G_CALLBACK(on_print_finished), e);
  webkit_print_operation_print(e->op);

  g_object_unref(settings);
  gtk_paper_size_free(a4);
  g_free(uri);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* e = static_cast<Export*>(data);
  // A page that loads again (a reload by its own script) prints once.
  if (event != WEBKIT_LOAD_FINISHED || e->print_started || e->finished) return;
  e->print_started = true;
  print_document(e);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* e = static_cast<Export*>(data);
  // A navigation the policy refused, or a load replaced by another one (a
  // reload), is no failure of the document.
  if (error && (error->domain == WEBKIT_POLICY_ERROR ||
                g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)))
    return TRUE;
  if (!e->print_started) finish(e, err("The document could not be loaded: " + error_text(error, "unknown error")));
  return TRUE;  // no error page
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  finish(static_cast<Export*>(data), err("The export page stopped unexpectedly."));
}

bool is_own_document(const Export& e, const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  if (u.substr(0, e.doc_uri.size()) != e.doc_uri) return false;
  return u.size() == e.doc_uri.size() || u[e.doc_uri.size()] == '#';
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* e = static_cast<Export*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // The document loads once. A reload by its own script could replace the
    // page while it is being printed (an empty PDF), so it is refused too.
    if (!e->navigated && is_own_document(*e, webkit_uri_request_get_uri(request))) {
      e->navigated = true;
      webkit_policy_decision_use(decision);
      return TRUE;
    }
  }
  // No navigation away from the document, no frames of other pages and no
  // new windows.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

gboolean on_time_limit(gpointer data) {
  auto* e = static_cast<Export*>(data);
  e->timeout_id = 0;
  finish(e, err("PDF export timed out"));
  return G_SOURCE_REMOVE;
}

gboolean open_export_view(gpointer data) {
  auto* e = static_cast<Export*>(data);
  WebKitSettings* settings = export_settings();
  e->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", export_context(), "network-session",
                                         export_session(), "settings", settings, nullptr));
  g_object_unref(settings);
  // A hidden window of its own, never shown, that owns the view.
  e->window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(e->window), "Exporting PDF\u2026");
  gtk_window_set_default_size(GTK_WINDOW(e->window), 800, 1000);
  gtk_window_set_child(GTK_WINDOW(e->window), GTK_WIDGET(e->view));

  live_exports()[e->n] = e;
  g_signal_connect(e->view, "load-changed", G_CALLBACK(on_load_changed), e);
  g_signal_connect(e->view, "load-failed", G_CALLBACK(on_load_failed), e);
  g_signal_connect(e->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), e);
  g_signal_connect(e->view, "decide-policy", G_CALLBACK(on_decide_policy), e);
  e->timeout_id = g_timeout_add_seconds(kExportTimeLimitSeconds, on_time_limit, e);

  auto started = std::move(e->started);
  webkit_web_view_load_uri(e->view, e->doc_uri.c_str());
  if (started) started({});
  return G_SOURCE_REMOVE;
}

}  // namespace

void use_document_page_setup(WebKitPrintOperation* op) {
  constexpr double kMarginMm = 18;
  GtkPaperSize* a4 = gtk_paper_size_new(GTK_PAPER_NAME_A4);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_paper_size(setup, a4);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, kMarginMm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, kMarginMm, GTK_UNIT_MM);
  webkit_print_operation_set_page_setup(op, setup);
  g_object_unref(setup);
  gtk_paper_size_free(a4);
}

void start_pdf_export(platform::AppHandle& app, std::string html, std::string output_path,
                      std::vector<std::string> pictures, std::function<void(Status)> started) {
  const uint64_t n = export_counter.fetch_add(1);
  auto temp = create_private_temp_file("zudoze-export-" + std::to_string(n) + "-", ".html");
  if (!temp.ok()) {
    if (started) started(std::move(temp).take_error());
    return;
  }
  ScopedRemove guard(*temp);
  if (auto written = write_file_atomic(*temp, html); !written.ok()) {
    if (started) started(written);
    return;
  }
  guard.release();

  auto* e = new Export;
  e->app = &app;
  e->n = n;
  e->output_path = std::move(output_path);
  e->temp = std::move(temp.value());
  e->doc_uri = std::string(kDocumentPrefix) + std::to_string(n) + "/";
  e->pictures = std::move(pictures);
  e->started = std::move(started);
  // All GTK and WebKit work happens on the main thread.
  run_on_main([e] { open_export_view(e); });
}

}  // namespace zudoze::host
