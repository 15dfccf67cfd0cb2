// Rows of the command table for external-folder vaults. Each command reads
// its arguments first (so a missing key is reported as such), then asks the
// "fsbookmark" plugin, whose answer on this platform is its fixed message.
#include "commands/dispatcher.h"
#include "fsbookmark/fsbookmark.h"

namespace zudoze::commands {

namespace {

using plugins::Fsbookmark;

// Makes a new plugin object from the app handle for each call, so the handlers below keep no
// object between two commands.
Fsbookmark plugin(Call& c) { return Fsbookmark::setup(c.app()); }

// Takes no arguments and unwraps the result by hand, because it has three outcomes: a failure,
// null or a value.
void h_ext_vault_pick(Call& c) {
  auto r = plugin(c).pick();
  if (!r.ok()) return c.fail(r.error());
  // Success without a value is an ordinary answer here: the caller gets null, not an error.
  if (!r->has_value()) return c.reply_null();
  // The first star opens the result, the second the optional inside it; both were checked above,
  // in that order.
  c.reply_value(**r);
}

void h_ext_vault_forget(Call& c) {
  std::string id;
  // When text() says false the handler returns without a reply of its own, and the plugin is not
  // asked.
  if (!c.text("bookmarkId", id)) return;
  c.reply(plugin(c).forget(std::move(id)));
}

void h_ext_vault_list(Call& c) {
  std::string id, rel_dir;
  // The || stops at the first key that fails: with both missing, relDir is not even asked for.
  if (!c.text("bookmarkId", id) || !c.text("relDir", rel_dir)) return;
  c.reply(plugin(c).list(std::move(id), std::move(rel_dir)));
}

void h_ext_vault_read(Call& c) {
  std::string id, rel;
  if (!c.text("bookmarkId", id) || !c.text("relPath", rel)) return;
  c.reply(plugin(c).read(std::move(id), std::move(rel)));
}

void h_ext_vault_read_bytes(Call& c) {
  std::string id, rel;
  if (!c.text("bookmarkId", id) || !c.text("relPath", rel)) return;
  c.reply(plugin(c).read_bytes(std::move(id), std::move(rel)));
}

void h_ext_vault_write(Call& c) {
  std::string id, rel, content;
  // All three texts must be read before the plugin is asked, so a call without content does not
  // turn into a write of an empty text.
  if (!c.text("bookmarkId", id) || !c.text("relPath", rel) || !c.text("content", content)) return;
  c.reply(plugin(c).write(std::move(id), std::move(rel), std::move(content)));
}

void h_ext_vault_create(Call& c) {
  std::string id, rel, content;
  if (!c.text("bookmarkId", id) || !c.text("relPath", rel) || !c.text("content", content)) return;
  c.reply(plugin(c).create(std::move(id), std::move(rel), std::move(content)));
}

void h_ext_vault_mkdir(Call& c) {
  std::string id, rel_dir;
  if (!c.text("bookmarkId", id) || !c.text("relDir", rel_dir)) return;
  c.reply(plugin(c).mkdir(std::move(id), std::move(rel_dir)));
}

void h_ext_vault_trash(Call& c) {
  std::string id, rel;
  if (!c.text("bookmarkId", id) || !c.text("relPath", rel)) return;
  c.reply(plugin(c).trash(std::move(id), std::move(rel)));
}

void h_ext_vault_list_trash(Call& c) {
  std::string id;
  if (!c.text("bookmarkId", id)) return;
  c.reply(plugin(c).list_trash(std::move(id)));
}

void h_ext_vault_restore_trash(Call& c) {
  std::string id, trashed;
  if (!c.text("bookmarkId", id) || !c.text("trashedName", trashed)) return;
  c.reply(plugin(c).restore_trash(std::move(id), std::move(trashed)));
}

void h_ext_vault_delete_trash(Call& c) {
  std::string id, trashed;
  if (!c.text("bookmarkId", id) || !c.text("trashedName", trashed)) return;
  c.reply(plugin(c).delete_trash(std::move(id), std::move(trashed)));
}

void h_ext_vault_rename(Call& c) {
  std::string id, from, to;
  // The old path goes before the new one; both are plain strings, so swapping them would still
  // compile.
  if (!c.text("bookmarkId", id) || !c.text("fromRel", from) || !c.text("toRel", to)) return;
  c.reply(plugin(c).rename(std::move(id), std::move(from), std::move(to)));
}

void h_ext_vault_empty_trash(Call& c) {
  std::string id;
  if (!c.text("bookmarkId", id)) return;
  c.reply(plugin(c).empty_trash(std::move(id)));
}

}  // namespace

// The handlers are local to this file and are reached through the pointers added here, so a new
// handler needs its own row. Renaming a function leaves the command alone; changing the text
// beside it changes the command's name.
void register_ext_vault_commands(Dispatcher& d) {
  d.add("ext_vault_pick", &h_ext_vault_pick);
  d.add("ext_vault_forget", &h_ext_vault_forget);
  d.add("ext_vault_list", &h_ext_vault_list);
  d.add("ext_vault_read", &h_ext_vault_read);
  d.add("ext_vault_read_bytes", &h_ext_vault_read_bytes);
  d.add("ext_vault_write", &h_ext_vault_write);
  d.add("ext_vault_create", &h_ext_vault_create);
  d.add("ext_vault_mkdir", &h_ext_vault_mkdir);
  d.add("ext_vault_trash", &h_ext_vault_trash);
  d.add("ext_vault_list_trash", &h_ext_vault_list_trash);
  d.add("ext_vault_restore_trash", &h_ext_vault_restore_trash);
  d.add("ext_vault_delete_trash", &h_ext_vault_delete_trash);
  d.add("ext_vault_rename", &h_ext_vault_rename);
  d.add("ext_vault_empty_trash", &h_ext_vault_empty_trash);
}

}  // namespace zudoze::commands
