// Rows of the command table for the start-up hand-off and the platform.
#include "app/startup.h"
#include "commands/dispatcher.h"

namespace zudoze::commands {
namespace {

void h_open_initial_file(Call& c) { c.reply(app::open_initial_file(c.app().args)); }

// Taking the queue also marks the page ready, so later files go out as events instead of being
// queued. Without a state this handler sends no reply of its own.
void h_take_pending_open(Call& c) {
  if (auto* s = c.state()) c.reply_value(s->take_pending_open());
}

void h_take_pending_capture(Call& c) {
  if (auto* s = c.state()) c.reply_value(s->take_pending_capture());
}

void h_filter_supported_paths(Call& c) {
  std::vector<std::string> paths;
  if (!c.texts("paths", paths)) return;
  c.reply_value(app::filter_supported_paths(paths));
}

void h_app_platform(Call& c) { c.reply_value(std::string("desktop")); }

}  // namespace

// Requests find their handler by these strings, so renaming one breaks its callers although the
// code still builds.
void register_app_commands(Dispatcher& d) {
  d.add("open_initial_file", &h_open_initial_file);
  d.add("take_pending_open", &h_take_pending_open);
  d.add("take_pending_capture", &h_take_pending_capture);
  d.add("filter_supported_paths", &h_filter_supported_paths);
  d.add("app_platform", &h_app_platform);
}

}  // namespace zudoze::commands
