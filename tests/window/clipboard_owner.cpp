// Holds the desktop clipboard for the real-window checks the way a browser
// does after a copy: it offers only the HTML it is given and its plain text
// (xclip answers every type asked with the same bytes). Usage:
//   zudoze-clipboard-owner FILE.html FILE.txt
// It prints "owning" once the clipboard is set and serves it until killed.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

GBytes* read_all(const char* path) {
  gchar* data = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path, &data, &size, nullptr)) return nullptr;
  return g_bytes_new_take(data, size);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FILE.html FILE.txt\n", argv[0]);
    return 2;
  }
  gtk_init();
  GBytes* html = read_all(argv[1]);
  GBytes* text = read_all(argv[2]);
  if (!html || !text) {
    std::fprintf(stderr, "cannot read the files\n");
    return 1;
  }
  GdkContentProvider* parts[] = {
      gdk_content_provider_new_for_bytes("text/html", html),
      gdk_content_provider_new_for_bytes("text/plain;charset=utf-8", text),
  };
  GdkContentProvider* both = gdk_content_provider_new_union(parts, 2);
  GdkClipboard* clipboard = gdk_display_get_clipboard(gdk_display_get_default());
  gdk_clipboard_set_content(clipboard, both);
  std::printf("owning\n");
  std::fflush(stdout);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_main_loop_run(loop);
  return 0;
}
