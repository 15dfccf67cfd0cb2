#include "host/gtk/pdf_export.h"

#include <gio/gunixinputstream.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit/webkit.h>

#include <fcntl.h>
#include <unistd.h>

// Only the standard smart pointers in the PDF library's interface.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/fs.h"
#include "common/inside_root.h"
#include "common/json.h"
#include "common/spread.h"
#include "common/write_journal.h"
#include "host/core/static_files.h"
#include "host/gtk/main_thread.h"
#include "host/gtk/pdf_marks.h"

namespace zudoze::host {

namespace {

// The document is served to its own view only, through a scheme of its own:
// a page of that origin may not load local files, and the view has no
// command bridge, no script message handlers and no shared storage. Its
// pictures come the same way ("pic/<i>" beside the document): only the files
// the export was given, by their number.
constexpr const char* kScheme = "zudoze-pdf";
constexpr const char* kDocumentPrefix = "zudoze-pdf://export/";
// How long the views may take to load and print before the job ends itself
// and frees its views and temporary file. The page is told this limit with
// each step and waits longer than it from the last step, so the two never
// disagree about whether an export is still alive.
constexpr guint kExportTimeLimitSeconds = 120;

// Printing runs in the view's web process on one core. A long document is
// printed by several views at once, each laying out the same document and
// printing every k-th page, and the parts are then merged in order.
constexpr size_t kPartsFromBytes = 200 * 1024;
constexpr size_t kMaxParts = 4;

// Test builds print when each stage of an export ended, in seconds from its
// start, so a bench can tell where the time goes.
class Stages {
 public:
  explicit Stages(uint64_t n = 0) : n_(n), start_(std::chrono::steady_clock::now()) {}
  void at([[maybe_unused]] const std::string& what) const {
#ifdef ZUDOZE_SMOKE_HOOKS
    const std::chrono::duration<double> since = std::chrono::steady_clock::now() - start_;
    char line[160];
    std::snprintf(line, sizeof line, "PDFSTAGE %llu %.3f %s\n", static_cast<unsigned long long>(n_), since.count(),
                  what.c_str());
    std::cout << line << std::flush;
#endif
  }

 private:
  uint64_t n_;
  std::chrono::steady_clock::time_point start_;
};

std::atomic<uint64_t> export_counter{0};
std::atomic<size_t> forced_parts{0};
// Touched on the main thread only.
std::string& second_view_extra() {
  static std::string extra;
  return extra;
}

struct Export;

// One view printing its share of the pages: page index, index + count, ...
struct Part {
  Export* e = nullptr;
  size_t index = 0;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* op = nullptr;
  fs::path file;  // the part's own PDF; unused when one view prints it all
  bool navigated = false;
  bool print_started = false;
  bool printed = false;
  bool empty = false;  // a share past the last page
  std::string print_error;
};

struct Export {
  platform::AppHandle* app = nullptr;
  uint64_t n = 0;
  Stages stages;
  std::string output_path;
  fs::path temp;
  fs::path partial;                           // the PDF while it is being printed
  std::optional<InFlightFile> partial_entry;  // names it for the next start should this run die
  std::string doc_uri;
  std::vector<std::string> pictures;  // by number; "" for a reference that was refused
  std::string picture_root;           // the farthest folder the note may reach
  std::vector<std::string> links;     // what each marked link leads to
  std::function<void(Status)> started;
  std::vector<std::unique_ptr<Part>> parts;
  size_t page_bound = 0;  // pages a part may print, when there are several
  guint timeout_id = 0;
  bool merging = false;
  bool finished = false;
};

// The printed file is rewritten, not renamed into place, when parts are
// merged or links are added to it.
bool rewritten(const Export& e) { return e.parts.size() > 1 || !e.links.empty(); }

bool owns_view(const Export& e, WebKitWebView* view) {
  for (auto& p : e.parts)
    if (p->view == view) return true;
  return false;
}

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

// The views of one export must lay out the same bytes, or their pages
// differ: the document may load nothing but what the export serves (its
// pictures were fetched once by the page and travel inside it), never a
// picture, font or sheet from the network that could answer each view
// differently.
constexpr const char* kDocumentPolicy =
    "default-src 'none'; img-src zudoze-pdf: data:; font-src zudoze-pdf: data:; "
    "style-src zudoze-pdf: data: 'unsafe-inline'";

void finish_with_stream(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const char* type,
                        bool document = false) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_content_type(response, type);
  if (document) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", kDocumentPolicy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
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

// Judged on the file the name leads to, opened without blocking: a link to a
// secret, a device or a FIFO beside the note is refused, and this thread
// (which also runs the export's time limit) never waits on a pipe.
void serve_picture(WebKitURISchemeRequest* request, const std::string& file, const std::string& root) {
  if (file.empty() || root.empty()) return finish_not_found(request, "Not found");
  auto opened = open_inside_root(file, root);
  if (!opened) return finish_not_found(request, opened.error().c_str());
  const auto size = static_cast<gint64>(opened->size);
  GInputStream* in = g_unix_input_stream_new(opened->fd.release(), TRUE);
  finish_with_stream(request, in, size, mime_type_for(file).c_str());
  g_object_unref(in);
}

void serve_document(WebKitURISchemeRequest* request, gpointer) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  uint64_t n = 0;
  std::optional<size_t> picture;
  Export* e = nullptr;
  if (path && parse_export_path(path, n, picture)) {
    auto it = live_exports().find(n);
    if (it != live_exports().end() && owns_view(*it->second, webkit_uri_scheme_request_get_web_view(request)))
      e = it->second;
  }
  if (e && picture)
    return serve_picture(request, *picture < e->pictures.size() ? e->pictures[*picture] : "", e->picture_root);
  auto text = e ? read_file(e->temp) : Result<std::string>(err("Not found"));
  if (!text.ok()) return finish_not_found(request, text.error().c_str());
  if (!second_view_extra().empty() && e->parts.size() > 1 &&
      e->parts[1]->view == webkit_uri_scheme_request_get_web_view(request))
    if (size_t body = text->find("<body>"); body != std::string::npos) text->insert(body + 6, second_view_extra());
  const gsize size = text->size();
  GBytes* bytes = g_bytes_new(text->data(), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish_with_stream(request, stream, static_cast<gint64>(size), "text/html; charset=utf-8", true);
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

void report_step(const Export& e, const char* step) {
  if (!e.app || !e.app->events) return;
  size_t printed = 0;
  for (auto& p : e.parts) printed += p->printed ? 1 : 0;
  Json p = Json::object();
  p["outputPath"] = e.output_path;
  p["step"] = step;
  p["printed"] = printed;
  p["views"] = e.parts.size();
  p["limitSeconds"] = kExportTimeLimitSeconds;
  e.app->events->emit(kPdfExportProgressEvent, std::move(p));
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

void close_part(Part& p) {
  if (p.op) {
    g_signal_handlers_disconnect_by_data(p.op, &p);
    g_object_unref(p.op);
    p.op = nullptr;
  }
  if (p.view) g_signal_handlers_disconnect_by_data(p.view, &p);
  if (p.window) gtk_window_destroy(GTK_WINDOW(p.window));
  p.view = nullptr;
  p.window = nullptr;
}

gboolean destroy_later(gpointer data) {
  auto* e = static_cast<Export*>(data);
  for (auto& p : e->parts) close_part(*p);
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
  for (auto& p : e->parts) {
    if (!p->file.empty()) fs::remove(p->file, ec);
    if (p->view) webkit_web_view_stop_loading(p->view);
  }
  live_exports().erase(e->n);
  // The view may be inside one of its own signal handlers: it goes once
  // the stack has unwound.
  g_idle_add(destroy_later, e);
  if (e->app && e->app->events) e->app->events->emit(kPdfExportDoneEvent, done_payload(*e, outcome));
}

std::string error_text(const GError* error, const char* fallback) {
  return error && error->message && *error->message ? std::string(error->message) : std::string(fallback);
}

// Each view's PDF embeds every font it used whole, the same bytes in every
// part: the merged file keeps one copy of each font program, or it would be
// as many times larger as there were views.
void share_font_programs(QPDF& merged) {
  std::map<std::string, std::vector<QPDFObjectHandle>> seen;  // by the stream's raw bytes
  for (QPDFObjectHandle& object : merged.getAllObjects()) {
    if (!object.isDictionary() || !object.getKey("/Type").isNameAndEquals("/FontDescriptor")) continue;
    for (const char* key : {"/FontFile", "/FontFile2", "/FontFile3"}) {
      QPDFObjectHandle program = object.getKey(key);
      if (!program.isStream()) continue;
      const std::string dict = program.getDict().unparse();
      const auto raw = program.getRawStreamData();
      std::string id = dict + '\n' + std::string(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
      auto& first = seen[std::move(id)];
      if (first.empty())
        first.push_back(program);
      else
        object.replaceKey(key, first.front());
    }
  }
}

// One part's file as the merge reads it: its pages and the marks drawn on them.
struct ReadPart {
  std::unique_ptr<QPDF> doc;
  std::vector<QPDFPageObjectHelper> pages;
  PrintedMarks marks;
  std::string error;
};

// Each part is read and searched for marks on a thread of its own: the
// search follows every drawing operation of every page, the longest step of
// a merge, and the parts are separate files.
std::vector<ReadPart> read_parts(const std::vector<fs::path>& files, const std::vector<bool>& empty) {
  std::vector<ReadPart> parts(files.size());
  run_spread(files.size(), [&](size_t r) {
    if (empty[r]) return;
    try {
      auto doc = std::make_unique<QPDF>();
      doc->processFile(files[r].c_str());
      parts[r].pages = QPDFPageDocumentHelper(*doc).getAllPages();
      parts[r].marks = find_marks(*doc);
      parts[r].doc = std::move(doc);
    } catch (const std::exception& ex) {
      parts[r].error = ex.what();
    }
  });
  return parts;
}

// The parts' marks by the page each takes in the merged document: page j of
// part r becomes page j * k + r.
PrintedMarks interleaved_marks(const std::vector<ReadPart>& parts, size_t total) {
  const size_t k = parts.size();
  PrintedMarks out;
  out.flow.resize(total);
  for (size_t r = 0; r < k; ++r) {
    const PrintedMarks& m = parts[r].marks;
    for (size_t j = 0; j < m.flow.size() && j * k + r < total; ++j) out.flow[j * k + r] = m.flow[j];
    for (const auto& [n, areas] : m.links)
      for (const auto& [j, box] : areas) out.links[n].emplace_back(j * k + r, box);
    for (const auto& [n, place] : m.places) {
      const auto at = std::make_pair(place.first * k + r, place.second);
      auto [it, added] = out.places.emplace(n, at);
      if (!added && at.first < it->second.first) it->second = at;  // a place is where it first shows
    }
  }
  for (auto& [n, areas] : out.links)
    std::stable_sort(areas.begin(), areas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return out;
}

// Writes the parts' pages into `out` in the document's order: page i is page
// i / k of part i % k. Runs off the main thread; touches no GTK object.
// `mismatch` is set where the parts do not fit together as one document.
Status merge_parts(const std::vector<fs::path>& files, const std::vector<bool>& empty, size_t page_bound,
                   const std::vector<std::string>& links, const fs::path& out, bool& mismatch, const Stages& stages) {
  try {
    const size_t k = files.size();
    std::vector<ReadPart> parts = read_parts(files, empty);
    for (const ReadPart& part : parts)
      if (!part.error.empty()) return err("The PDF parts could not be merged: " + part.error);
    stages.at("merge: parts read and their marks found");
    // Every view laid out the same document, so the shares are
    // interleaved: none may hold fewer pages than a later one, nor more than
    // one page beyond the last share. Anything else means the views paginated
    // differently and the merged file would be out of order.
    for (size_t r = 1; r < k; ++r)
      if (parts[r].pages.size() > parts[r - 1].pages.size() || parts[r].pages.size() + 1 < parts[0].pages.size()) {
        mismatch = true;
        return err("The PDF parts do not match.");
      }
    if (parts[0].pages.empty()) return err("The PDF file was not written.");
    size_t total = 0;
    for (const ReadPart& part : parts) total += part.pages.size();
    if (total >= page_bound) return err("The document has too many pages to export as PDF.");
    if (k == 1) {
      // One view: its file keeps all it has (its structure, its fonts as they
      // are) and only gains the links.
      QPDF& only = *parts[0].doc;
      add_marked_links(only, parts[0].marks, links);
      QPDFWriter writer(only, out.c_str());
      writer.write();
      stages.at("merge: written");
      return {};
    }
    const PrintedMarks marks = interleaved_marks(parts, total);
    if (!flow_in_order(marks)) {
      mismatch = true;
      return err("The PDF parts do not match.");
    }
    QPDF merged;
    merged.emptyPDF();
    // The document information (producer, dates) is the first part's.
    if (QPDFObjectHandle info = parts[0].doc->getTrailer().getKey("/Info"); info.isIndirect() && info.isDictionary())
      merged.getTrailer().replaceKey("/Info", merged.copyForeignObject(info));
    QPDFPageDocumentHelper helper(merged);
    for (size_t i = 0; i < total; ++i) helper.addPage(parts[i % k].pages[i / k], false);
    stages.at("merge: pages joined");
    share_font_programs(merged);
    stages.at("merge: fonts shared");
    add_marked_links(merged, marks, links);
    stages.at("merge: links added");
    QPDFWriter writer(merged, out.c_str());
    writer.write();
    stages.at("merge: written");
    return {};
  } catch (const std::exception& ex) {
    return err(std::string("The PDF parts could not be merged: ") + ex.what());
  }
}

// A print that reports no failure must still have produced the file.
Status check_printed(const fs::path& file, const std::string& output_path) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return err(last_os_error());
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return err("The PDF file was not written: " + output_path);
  return {};
}

void put_in_place(Export* e) {
  Env& env = e->app ? e->app->env() : Env::current();
  if (const UniqueFd fd = open_fd(env, e->partial, O_RDONLY | O_CLOEXEC); fd.get() >= 0) ::fsync(fd.get());
  if (::rename(e->partial.c_str(), e->output_path.c_str()) != 0) return finish(e, err(last_os_error()));
  e->partial.clear();
  e->stages.at("in place");
  finish(e, {});
}

void open_part_view(Part* p);
gboolean on_time_limit(gpointer data);

// Parts that do not fit together are never merged: the document is printed
// again by one view, which takes longer but cannot disagree with itself.
void print_with_one_view(Export* e) {
  e->stages.at("parts disagree: printing again with one view");
  std::error_code ec;
  for (auto& p : e->parts)
    if (!p->file.empty()) fs::remove(p->file, ec);
  e->parts.clear();
  auto p = std::make_unique<Part>();
  p->e = e;
  e->parts.push_back(std::move(p));
  e->merging = false;
  report_step(*e, "printing again");
  open_part_view(e->parts.front().get());
  e->timeout_id = g_timeout_add_seconds(kExportTimeLimitSeconds, on_time_limit, e);
  webkit_web_view_load_uri(e->parts.front()->view, e->doc_uri.c_str());
}

void start_merge(Export* e) {
  // From here nothing but the merge ends the export: the views are closed
  // and the time limit no longer applies to a job that has finished printing.
  e->merging = true;
  if (e->timeout_id) {
    g_source_remove(e->timeout_id);
    e->timeout_id = 0;
  }
  report_step(*e, "merging");
  std::vector<fs::path> files;
  std::vector<bool> empty;
  for (auto& p : e->parts) {
    close_part(*p);
    files.push_back(p->file);
    empty.push_back(p->empty);
  }
  Env& env = e->app ? e->app->env() : Env::process();
  auto started =
      env.start_job("PDF merge", [e, files = std::move(files), empty = std::move(empty), bound = e->page_bound,
                                  links = e->links, out = e->partial, stages = e->stages](std::stop_token stop) {
        bool mismatch = false;
        Status merged = merge_parts(files, empty, bound, links, out, mismatch, stages);
        // The app is closing: the main loop that would finish the export is gone.
        if (stop.stop_requested()) return;
        run_on_main([e, merged = std::move(merged), mismatch] {
          if (mismatch) return print_with_one_view(e);
          if (!merged.ok()) return finish(e, merged);
          if (auto written = check_printed(e->partial, e->output_path); !written.ok()) return finish(e, written);
          put_in_place(e);
        });
      });
  if (!started) finish(e, started);
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  auto* p = static_cast<Part*>(data);
  // Only a later share can lie wholly past the last page; the first always
  // holds page one.
  if (p->index > 0 && p->e->parts.size() > 1 &&
      g_error_matches(error, WEBKIT_PRINT_ERROR, WEBKIT_PRINT_ERROR_INVALID_PAGE_RANGE)) {
    p->empty = true;
    return;
  }
  if (p->print_error.empty()) p->print_error = error_text(error, "Printing the PDF failed.");
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  auto* p = static_cast<Part*>(data);
  Export* e = p->e;
  if (e->finished || e->merging) return;
  e->stages.at("view " + std::to_string(p->index) + " printed");
  if (!p->print_error.empty()) return finish(e, err(p->print_error));
  if (!rewritten(*e)) {
    if (auto written = check_printed(e->partial, e->output_path); !written.ok()) return finish(e, written);
    return put_in_place(e);
  }
  if (!p->empty)
    if (auto written = check_printed(p->file, e->output_path); !written.ok()) return finish(e, written);
  p->printed = true;
  for (auto& q : e->parts)
    if (!q->printed) return report_step(*e, "printed");
  start_merge(e);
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

// The target is checked and its partial file reserved once, before any part
// prints; a view printing into a file of its own (one more after a fallback
// to one view) gets it here.
Status reserve_output(Export* e) {
  if (e->partial.empty()) {
    GError* error = nullptr;
    char* uri = g_filename_to_uri(e->output_path.c_str(), nullptr, &error);
    if (!uri) {
      std::string text = error_text(error, "Not a file path");
      g_clear_error(&error);
      return err(text);
    }
    g_free(uri);
    auto partial = reserve_partial_file(fs::path(e->output_path));
    if (!partial.ok()) return std::move(partial).take_error();
    e->partial = std::move(partial.value());
    e->partial_entry.emplace(e->partial);
  }
  if (!rewritten(*e)) return {};
  for (auto& p : e->parts) {
    if (!p->file.empty()) continue;
    auto file = create_private_temp_file("zudoze-export-" + std::to_string(e->n) + "-part-", ".pdf");
    if (!file.ok()) return std::move(file).take_error();
    p->file = std::move(file.value());
  }
  return {};
}

void print_document(Part* p) {
  Export* e = p->e;
  if (auto reserved = reserve_output(e); !reserved.ok()) return finish(e, reserved);
  const fs::path& target = rewritten(*e) ? p->file : e->partial;
  GError* error = nullptr;
  char* uri = g_filename_to_uri(target.c_str(), nullptr, &error);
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
  if (e->parts.size() > 1) {
    // Pages past the last one are left out by the engine.
    std::vector<GtkPageRange> ranges;
    for (size_t page = p->index; page < e->page_bound; page += e->parts.size())
      ranges.push_back(GtkPageRange{static_cast<int>(page), static_cast<int>(page)});
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    gtk_print_settings_set_page_ranges(settings, ranges.data(), static_cast<int>(ranges.size()));
  }

  p->op = webkit_print_operation_new(p->view);
  webkit_print_operation_set_print_settings(p->op, settings);
  use_document_page_setup(p->op);
  g_signal_connect(p->op, "failed", G_CALLBACK(on_print_failed), p);
  g_signal_connect(p->op, "finished", G_CALLBACK(on_print_finished), p);
  webkit_print_operation_print(p->op);

  g_object_unref(settings);
  gtk_paper_size_free(a4);
  g_free(uri);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* p = static_cast<Part*>(data);
  // A page that loads again (a reload by its own script) prints once.
  if (event != WEBKIT_LOAD_FINISHED || p->print_started || p->e->finished) return;
  p->e->stages.at("view " + std::to_string(p->index) + " loaded");
  p->print_started = true;
  print_document(p);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* p = static_cast<Part*>(data);
  // A navigation the policy refused, or a load replaced by another one (a
  // reload), is no failure of the document.
  if (error && (error->domain == WEBKIT_POLICY_ERROR ||
                g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)))
    return TRUE;
  if (!p->print_started) finish(p->e, err("The document could not be loaded: " + error_text(error, "unknown error")));
  return TRUE;  // no error page
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* p = static_cast<Part*>(data);
  if (!p->e->merging) finish(p->e, err("The export page stopped unexpectedly."));
}

bool is_own_document(const Export& e, const char* uri) {
  if (!uri) return false;
  std::string_view u(uri);
  if (u.substr(0, e.doc_uri.size()) != e.doc_uri) return false;
  return u.size() == e.doc_uri.size() || u[e.doc_uri.size()] == '#';
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* p = static_cast<Part*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    // The document loads once. A reload by its own script could replace the
    // page while it is being printed (an empty PDF), so it is refused too.
    if (!p->navigated && is_own_document(*p->e, webkit_uri_request_get_uri(request))) {
      p->navigated = true;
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

void open_part_view(Part* p) {
  WebKitSettings* settings = export_settings();
  p->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", export_context(), "network-session",
                                         export_session(), "settings", settings, nullptr));
  g_object_unref(settings);
  // A hidden window of its own, never shown, that owns the view.
  p->window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(p->window), "Exporting PDF\u2026");
  gtk_window_set_default_size(GTK_WINDOW(p->window), 800, 1000);
  gtk_window_set_child(GTK_WINDOW(p->window), GTK_WIDGET(p->view));

  g_signal_connect(p->view, "load-changed", G_CALLBACK(on_load_changed), p);
  g_signal_connect(p->view, "load-failed", G_CALLBACK(on_load_failed), p);
  g_signal_connect(p->view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), p);
  g_signal_connect(p->view, "decide-policy", G_CALLBACK(on_decide_policy), p);
}

size_t parts_for(size_t html_bytes, size_t processors) {
  if (size_t forced = forced_parts.load()) return forced;
  if (html_bytes < kPartsFromBytes) return 1;
  return std::clamp<size_t>(processors / 2, 2, kMaxParts);
}

gboolean open_export_view(gpointer data) {
  auto* e = static_cast<Export*>(data);
  for (auto& p : e->parts) open_part_view(p.get());
  live_exports()[e->n] = e;
  e->timeout_id = g_timeout_add_seconds(kExportTimeLimitSeconds, on_time_limit, e);

  auto started = std::move(e->started);
  for (auto& p : e->parts) webkit_web_view_load_uri(p->view, e->doc_uri.c_str());
  e->stages.at(std::to_string(e->parts.size()) + " views loading");
  if (started) started({});
  report_step(*e, "printing");
  return G_SOURCE_REMOVE;
}

}  // namespace

void set_pdf_export_parts(size_t parts) { forced_parts.store(parts); }

void set_pdf_export_second_view_extra(std::string extra) { second_view_extra() = std::move(extra); }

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
                      std::vector<std::string> pictures, std::string picture_root, std::vector<std::string> links,
                      std::function<void(Status)> started) {
  const uint64_t n = export_counter.fetch_add(1);
  const Stages stages(n);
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
  e->stages = stages;
  stages.at("document written");
  e->output_path = std::move(output_path);
  e->temp = std::move(temp.value());
  e->doc_uri = std::string(kDocumentPrefix) + std::to_string(n) + "/";
  e->pictures = std::move(pictures);
  e->picture_root = std::move(picture_root);
  e->links = std::move(links);
  e->started = std::move(started);
  const size_t k = parts_for(html.size(), app.env().compute_threads());
  // Generous: a page holds far more than this many bytes of the document,
  // and a part that reaches the bound fails the export rather than drop
  // pages.
  e->page_bound = 2000 + html.size() / 32;
  for (size_t r = 0; r < k; ++r) {
    auto p = std::make_unique<Part>();
    p->e = e;
    p->index = r;
    e->parts.push_back(std::move(p));
  }
  // All GTK and WebKit work happens on the main thread.
  run_on_main([e] { open_export_view(e); });
}

}  // namespace zudoze::host
