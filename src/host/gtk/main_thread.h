// The one way from any thread onto the GTK main loop.
#pragma once

#include <glib.h>

#include <functional>

namespace zudoze::host {

// Runs `fn` on `context`'s loop (the default one when null): at once when
// the caller already owns it, else queued. What `fn` throws is dropped: it
// must not unwind through GLib's C frames.
void run_on_main(std::function<void()> fn, GMainContext* context = nullptr);

}  // namespace zudoze::host
