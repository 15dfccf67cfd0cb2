/*
 * Turns GDK's asynchronous clipboard operations into plain calls that return their result. A read
 * makes a shared Pending, starts the GDK request through run_and_wait and blocks until a callback
 * or the time limit calls finish on it. HTML and images go through read_flavour, which copies the
 * offered stream into memory and reports its type, while plain text uses GDK's own text request.
 * Pending is held by shared pointers because a late callback may arrive after the caller has given
 * up and returned.
 */
#include "host/gtk/clipboard_gtk.h"

#include <gtk/gtk.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "host/gtk/main_thread.h"

namespace zudoze::host {

namespace {

// One asynchronous clipboard operation: started on the main loop, waited
// for by the caller. A clipboard owner that never answers must not hang
// the program, hence the time limit.
constexpr guint kLimitMs = 5000;

// The members are guarded by `mu`. Once `done` is set, a missing `value` means failure, and
// `error` then says why. An empty string in `value` is still a success.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::optional<std::string> value;
  std::string error;

  // The first result wins. If the limit fires after 5000 ms and the owner answers at 6000 ms, the
  // second call returns without touching what the caller may already have read.
  void finish(std::optional<std::string> v, std::string e = {}) {
    std::lock_guard lock(mu);
    if (done) return;
    value = std::move(v);
    error = std::move(e);
    done = true;
    cv.notify_all();
  }
};

GdkClipboard* desktop_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  return display ? gdk_display_get_clipboard(display) : nullptr;
}

// Starts `start` on the main loop and waits for `p` to finish.
void run_and_wait(const std::shared_ptr<Pending>& p, std::function<void()> start) {
  GMainContext* main = g_main_context_default();
  auto timeout = [](gpointer data) -> gboolean {
    static_cast<std::shared_ptr<Pending>*>(data)->get()->finish(std::nullopt, "the clipboard did not answer");
    return G_SOURCE_REMOVE;
  };
  // A timeout source owns a heap copy of the shared pointer. GLib calls this when the source goes
  // away, whether it fired or was destroyed early, so the copy is deleted exactly once.
  auto release = [](gpointer data) { delete static_cast<std::shared_ptr<Pending>*>(data); };
  // On the loop's own thread (or with nobody running it) the answer can
  // only arrive if this thread turns the loop while it waits.
  if (g_main_context_acquire(main)) {
    start();
    GSource* limit = g_timeout_source_new(kLimitMs);
    g_source_set_callback(limit, timeout, new std::shared_ptr<Pending>(p), release);
    g_source_attach(limit, main);
    for (;;) {
      {
        // The lock covers the check alone. The callbacks run inside the iteration below and take
        // the same mutex in finish, so holding it across that call would deadlock this thread.
        std::lock_guard lock(p->mu);
        if (p->done) break;
      }
      // TRUE lets the call sleep until some source is ready. The limit attached above ensures that
      // it wakes even if the clipboard owner stays silent.
      g_main_context_iteration(main, TRUE);
    }
    g_source_destroy(limit);  // harmless when it has fired already
    g_source_unref(limit);
    g_main_context_release(main);
    return;
  }
  // Another thread owns the loop, so both the operation and its limit are started there while this
  // one sleeps. The limit is not cancelled after an answer; when it fires later, finish ignores
  // it.
  run_on_main(
      [p, start, timeout, release] {
        start();
        g_timeout_add_full(G_PRIORITY_DEFAULT, kLimitMs, timeout, new std::shared_ptr<Pending>(p), release);
      },
      main);
  std::unique_lock lock(p->mu);
  p->cv.wait(lock, [&] { return p->done; });
}

// Browsers on X11 often offer "text/html" as UTF-16 with a byte-order mark.
std::string html_to_utf8(std::string bytes) {
  // Skips the two bytes of the mark and converts the rest. If the conversion fails, the input
  // comes back unchanged, mark included, so the caller still gets the bytes.
  auto decode = [&](const char* from) -> std::string {
    gsize written = 0;
    gchar* out =
        g_convert(bytes.data() + 2, static_cast<gssize>(bytes.size() - 2), "UTF-8", from, nullptr, &written, nullptr);
    if (!out) return bytes;
    std::string s(out, written);
    g_free(out);
    return s;
  };
  // The mark's byte order picks the decoder: FF FE 3C 00 is little-endian and FE FF 00 3C
  // big-endian, and both become "<". Text without a mark is passed on as it is.
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
    bytes = decode("UTF-16LE");
  else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE &&
           static_cast<unsigned char>(bytes[1]) == 0xFF)
    bytes = decode("UTF-16BE");
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return bytes;
}

// Reads the first of `types` (a null-terminated list) that the clipboard
// offers: the bytes, and the type they came as in `mime`.
struct StreamRead {
  // Travels from the first callback to the second as their user data. The callback that ends the
  // read deletes it: the first when no stream opens, otherwise the second. `sink` stays null until
  // a stream is there.
  std::shared_ptr<Pending> pending;
  std::shared_ptr<std::string> mime;
  std::string none;
  GOutputStream* sink = nullptr;
};

// `types` is captured as a bare pointer, so the list must outlive the request; the callers pass
// static arrays. `none` is the message for the case that no listed type is offered.
std::pair<std::optional<std::string>, std::string> read_flavour(GdkClipboard* cb, const char* const* types,
                                                                std::string none, std::string* mime_out) {
  auto p = std::make_shared<Pending>();
  auto mime = std::make_shared<std::string>();
  run_and_wait(p, [cb, p, mime, types, none] {
    gdk_clipboard_read_async(
        cb, const_cast<const char**>(types), G_PRIORITY_DEFAULT, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* read = static_cast<StreamRead*>(data);
          GError* error = nullptr;
          const char* type = nullptr;
          GInputStream* in = gdk_clipboard_read_finish(GDK_CLIPBOARD(src), res, &type, &error);
          if (!in) {
            read->pending->finish(std::nullopt, read->none);
            if (error) g_error_free(error);
            delete read;
            return;
          }
          // Stored before finish is called, so a caller woken by a successful read finds the type
          // already in place.
          if (type) *read->mime = type;
          read->sink = g_memory_output_stream_new_resizable();
          // Closing the target does not discard its contents: the memory stream's data can still
          // be read in the callback, until the last reference is dropped.
          g_output_stream_splice_async(
              read->sink, in,
              static_cast<GOutputStreamSpliceFlags>(G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE |
                                                    G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET),
              G_PRIORITY_DEFAULT, nullptr,
              [](GObject* sink, GAsyncResult* res2, gpointer data2) {
                auto* r = static_cast<StreamRead*>(data2);
                GError* e = nullptr;
                if (g_output_stream_splice_finish(G_OUTPUT_STREAM(sink), res2, &e) < 0) {
                  r->pending->finish(std::nullopt, e ? e->message : "The clipboard could not be read");
                } else {
                  auto* mem = G_MEMORY_OUTPUT_STREAM(sink);
                  r->pending->finish(std::string(static_cast<const char*>(g_memory_output_stream_get_data(mem)),
                                                 g_memory_output_stream_get_data_size(mem)));
                }
                if (e) g_error_free(e);
                g_object_unref(r->sink);
                delete r;
              },
              read);
          // The running splice holds its own reference to the source, so this one can go at once.
          g_object_unref(in);
        },
        new StreamRead{p, mime, none});
  });
  std::lock_guard lock(p->mu);
  if (mime_out) *mime_out = *mime;
  return {p->value, p->value ? std::string() : (p->error.empty() ? none : p->error)};
}

}  // namespace

Result<std::string> GtkClipboard::read_text() {
  GdkClipboard* cb = desktop_clipboard();
  if (!cb) return err("The clipboard is not available: there is no display");
  auto p = std::make_shared<Pending>();
  run_and_wait(p, [cb, p] {
    gdk_clipboard_read_text_async(
        cb, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
          auto* held = static_cast<std::shared_ptr<Pending>*>(data);
          GError* error = nullptr;
          char* text = gdk_clipboard_read_text_finish(GDK_CLIPBOARD(src), res, &error);
          if (text) {
            (*held)->finish(std::string(text));
            g_free(text);
          } else {
            // GDK's own text names MIME types; the page shows this one.
            (*held)->finish(std::nullopt, "The clipboard holds no text");
          }
          if (error) g_error_free(error);
          delete held;
        },
        new std::shared_ptr<Pending>(p));
  });
  std::lock_guard lock(p->mu);
  if (!p->value) return err(p->error.empty() ? "The clipboard holds no text" : p->error);
  return *p->value;
}

Result<std::string> GtkClipboard::read_html() {
  GdkClipboard* cb = desktop_clipboard();
  if (!cb) return err("The clipboard is not available: there is no display");
  static const char* const kTypes[] = {"text/html", nullptr};
  auto [value, error] = read_flavour(cb, kTypes, "The clipboard holds no HTML", nullptr);
  if (!value) return err(error);
  return html_to_utf8(std::move(*value));
}

Result<platform::ClipboardImage> GtkClipboard::read_image() {
  GdkClipboard* cb = desktop_clipboard();
  if (!cb) return err("The clipboard is not available: there is no display");
  // The formats a note can show, the lossless ones first.
  static const char* const kTypes[] = {"image/png", "image/gif", "image/webp", "image/jpeg", "image/bmp", nullptr};
  std::string mime;
  auto [value, error] = read_flavour(cb, kTypes, "The clipboard holds no image", &mime);
  // Zero bytes count as no image, though read_flavour reports them as a success.
  if (!value || value->empty()) return err(value ? "The clipboard holds no image" : error);
  return platform::ClipboardImage{mime.empty() ? "image/png" : mime, std::move(*value)};
}

Status GtkClipboard::write_text(const std::string& text) {
  GdkClipboard* cb = desktop_clipboard();
  if (!cb) return err("The clipboard is not available: there is no display");
  auto p = std::make_shared<Pending>();
  // Setting the text needs no answer from anyone, so finish follows directly. run_and_wait serves
  // here to get the call onto the thread that runs the loop.
  run_and_wait(p, [cb, p, text] {
    gdk_clipboard_set_text(cb, text.c_str());
    p->finish(std::string());
  });
  return {};
}

}  // namespace zudoze::host
