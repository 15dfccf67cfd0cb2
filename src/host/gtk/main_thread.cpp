/*
 * Hands a heap-held callable to GLib, which runs it once on the context's loop.
 */
#include "host/gtk/main_thread.h"

namespace zudoze::host {

void run_on_main(std::function<void()> fn, GMainContext* context) {
  // Owned by GLib from here: the destroy notify deletes it, even if the context goes before it
  // ran.
  auto* job = new std::function<void()>(std::move(fn));
  g_main_context_invoke_full(
      context, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace zudoze::host
