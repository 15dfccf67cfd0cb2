// Rows of the command table for the mobile workspace and its trash.
#include "commands/dispatcher.h"
#include "common/file_types.h"
#include "common/fs.h"
#include "workspace/mobile_trash.h"
#include "workspace/mobile_workspace.h"

namespace zudoze::commands {

namespace {

namespace mobile = workspace::mobile;

// A clock before 1970 gives 0. Cast as it stands, -1 would become 18446744073709551615 and sort
// such an item above the others in the newest-first trash list.
uint64_t trash_clock_ms() {
  const int64_t ms = now_unix_ms();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

void h_mobile_roots(Call& c) { c.reply(mobile::mobile_roots(c.app().data_dir)); }

// As in the handlers below, a failed c.text ends the call here, before the workspace code runs.
void h_mobile_list_dir(Call& c) {
  std::string dir;
  if (!c.text("dir", dir)) return;
  // The lambda fits the app's file-type check to the one-argument policy that mobile_list_dir asks
  // about files; folders never reach it.
  c.reply(mobile::mobile_list_dir(dir, [](std::string_view p) { return is_supported_path(p); }));
}

// The time is taken here and passed down, so mobile_trash itself never reads a clock.
void h_mobile_trash(Call& c) {
  std::string root, path;
  if (!c.text("root", root) || !c.text("path", path)) return;
  c.reply(mobile::mobile_trash(root, path, trash_clock_ms()));
}

void h_mobile_list_trash(Call& c) {
  std::string root;
  if (!c.text("root", root)) return;
  // The list is a plain vector and not a Result, hence reply_value: an unreadable index shows as
  // an empty list, not as an error.
  c.reply_value(mobile::mobile_list_trash(root));
}

void h_mobile_restore_trash(Call& c) {
  std::string root, trashed;
  if (!c.text("root", root) || !c.text("trashedName", trashed)) return;
  c.reply(mobile::mobile_restore_trash(root, trashed));
}

void h_mobile_delete_trash(Call& c) {
  std::string root, trashed;
  if (!c.text("root", root) || !c.text("trashedName", trashed)) return;
  c.reply(mobile::mobile_delete_trash(root, trashed));
}

void h_mobile_empty_trash(Call& c) {
  std::string root;
  if (!c.text("root", root)) return;
  c.reply(mobile::mobile_empty_trash(root));
}

}  // namespace

void register_mobile_commands(Dispatcher& d) {
  d.add("mobile_roots", &h_mobile_roots);
  d.add("mobile_list_dir", &h_mobile_list_dir);
  d.add("mobile_trash", &h_mobile_trash);
  d.add("mobile_list_trash", &h_mobile_list_trash);
  d.add("mobile_restore_trash", &h_mobile_restore_trash);
  d.add("mobile_delete_trash", &h_mobile_delete_trash);
  d.add("mobile_empty_trash", &h_mobile_empty_trash);
}

}  // namespace zudoze::commands
