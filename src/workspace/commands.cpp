// Rows of the command table served by this folder. Each handler reads its
// arguments in the table's order and hands them to the service.
#include "commands/dispatcher.h"
#include "workspace/files.h"
#include "workspace/kb.h"
#include "workspace/session.h"
#include "workspace/system.h"
#include "workspace/vault_tree.h"

namespace zudoze::commands {

namespace {

namespace ws = workspace;

// Files and folders

void h_read_text_file(Call& c) {
  std::string path;
  // When text() answers false the handler returns at once, so the service never runs with an
  // argument missing. Every handler that takes arguments keeps this pattern.
  if (!c.text("path", path)) return;
  c.reply(ws::read_text_file(path));
}

void h_write_text_file(Call& c) {
  std::string path, content;
  // The || stops at the first argument that fails, so later ones are not read and the file is not
  // touched.
  if (!c.text("path", path) || !c.text("content", content)) return;
  c.reply(ws::write_text_file(path, content));
}

void h_file_stat(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  auto r = ws::file_stat(path);
  // Three outcomes are kept apart: r without a value is a failure, an empty *r is a missing path
  // or a folder and answers null, and **r is the FileStat itself.
  if (!r) return c.fail(r.error());
  if (!*r) return c.reply_null();
  c.reply_value(**r);
}

void h_path_is_dir(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  // There is no error case: a path that is missing or cannot be examined answers false, the same
  // as a plain file.
  c.reply_value(ws::path_is_dir(path));
}

void h_file_create(Call& c) {
  std::string path, content;
  if (!c.text("path", path) || !c.text("content", content)) return;
  // Unlike write_text_file, this fails when the path already exists, so it cannot replace a note.
  c.reply(ws::file_create(path, content));
}

void h_file_rename(Call& c) {
  std::string from, to;
  if (!c.text("from", from) || !c.text("to", to)) return;
  c.reply(ws::file_rename(from, to));
}

void h_file_delete(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  // The trash pointer may be null; file_delete turns that into an error and does not fall back to
  // deleting for good.
  c.reply(ws::file_delete(c.app().trash, path));
}

void h_folder_create(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  c.reply(ws::folder_create(path));
}

void h_vault_list_files(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  auto tree = ws::vault_list_files(path);
  if (!tree) return c.fail(tree.error());
  std::string text;
  // The tree goes straight into the answer's text as JSON, without a JSON value being built here
  // for the whole vault.
  ws::append_tree_json(text, *tree);
  c.answer(true, std::move(text));
}

void h_copy_file_into(Call& c) {
  std::string src, dest_dir;
  std::optional<std::string> root;
  if (!c.text("src", src) || !c.text("destDir", dest_dir) || !c.opt_text("root", root)) return;
  // From here on an absent root and an empty one are the same; copy_file_into passes it to
  // open_inside_root, which decides whether src may be opened.
  c.reply(ws::copy_file_into(src, dest_dir, root.value_or("")));
}

void h_save_image_bytes(Call& c) {
  std::string dest_dir, stem, ext, data;
  if (!c.text("destDir", dest_dir) || !c.text("stem", stem) || !c.text("ext", ext) || !c.text("dataBase64", data))
    return;
  // The service sanitizes stem and ext and picks a free name, so the reply carries the name really
  // used, which can differ from the one asked for.
  c.reply(ws::save_image_bytes(dest_dir, stem, ext, data));
}

void h_write_binary_file(Call& c) {
  std::string path, data;
  if (!c.text("path", path) || !c.text("dataBase64", data)) return;
  c.reply(ws::write_binary_file(path, data));
}

void h_save_downloaded_file(Call& c) {
  std::string path, data;
  if (!c.text("path", path) || !c.text("dataBase64", data)) return;
  // Differs from write_binary_file in that the saved file is also marked as downloaded, where the
  // file system allows it.
  c.reply(ws::save_downloaded_file(path, data));
}

// Session

void h_load_session(Call& c) {
  auto r = ws::load_session(c.app().data_dir);
  if (!r) return c.fail(r.error());
  // No stored session is an ordinary outcome and answers null; only a real failure goes through
  // fail().
  if (!*r) return c.reply_null();
  c.reply_value(**r);
}

void h_save_session(Call& c) {
  std::string payload;
  if (!c.text("payload", payload)) return;
  // The payload is passed on as the text received; nothing in this handler parses or checks it.
  c.reply(ws::save_session(c.app().data_dir, payload));
}

// System, viewers

void h_open_external(Call& c) {
  std::string url;
  if (!c.text("url", url)) return;
  c.reply(ws::open_external(c.app().launcher, url));
}

void h_open_html_in_browser(Call& c) {
  std::optional<std::string> path;
  std::string content;
  if (!c.opt_text("path", path) || !c.text("content", content)) return;
  // path stays optional all the way to the service, unlike root in copy_file_into, so an absent
  // path remains distinct from an empty one.
  c.reply(ws::open_html_in_browser(c.app().launcher, path, content));
}

void h_reveal_in_explorer(Call& c) {
  std::string path;
  if (!c.text("path", path)) return;
  c.reply(ws::reveal_in_explorer(c.app().launcher, path));
}

void h_read_clipboard_html(Call& c) { c.reply(ws::read_clipboard_html(c.app().clipboard)); }

void h_device_default_name(Call& c) { c.reply_value(ws::device_default_name()); }

void h_list_system_fonts(Call& c) {
  // A scan that breaks down answers an empty list, never an error.
  std::vector<std::string> fonts;
  try {
    fonts = ws::list_system_fonts();
  } catch (...) {
    fonts.clear();
  }
  c.reply_value(fonts);
}

// Reads no arguments and answers null whatever the call holds.
void h_ocr_provider(Call& c) { c.reply_null(); }

void h_ocr_image(Call& c) {
  std::string path;
  std::optional<std::string> root;
  if (!c.text("path", path) || !c.opt_text("root", root)) return;
  // As in copy_file_into, an absent root is handed on as an empty string.
  c.reply(ws::ocr_image(path, root.value_or("")));
}

// Knowledge Base

void reply_entries(Call& c, Result<std::string> r) {
  // The string in r is already JSON text, so it leaves through answer() as it stands. Handlers
  // whose string is a plain value, such as a file's content, use reply() instead; swapping the two
  // would change what the caller receives.
  if (!r) return c.fail(r.error());
  c.answer(true, std::move(*r));
}

void h_kb_list(Call& c) {
  std::string root;
  if (!c.text("root", root)) return;
  reply_entries(c, ws::kb_list_json(root));
}

void h_kb_search(Call& c) {
  std::string root, query;
  if (!c.text("root", root) || !c.text("query", query)) return;
  // The search result takes the same path as kb_list, so both send ready JSON text on success and
  // the service's error text on failure.
  reply_entries(c, ws::kb_search_json(root, query));
}

void h_kb_create(Call& c) {
  std::string root, filename, content;
  if (!c.text("root", root) || !c.text("filename", filename) || !c.text("content", content)) return;
  c.reply(ws::kb_create(root, filename, content));
}

}  // namespace

// The handlers above are local to this file, so one that is not added here cannot be reached. They
// are plain function pointers without state of their own: whatever they need comes from the Call,
// either as arguments or through app(). The strings are the names callers use, so renaming a
// handler is harmless while changing its string breaks its callers.
void register_workspace_commands(Dispatcher& d) {
  d.add("read_text_file", &h_read_text_file);
  d.add("write_text_file", &h_write_text_file);
  d.add("file_stat", &h_file_stat);
  d.add("path_is_dir", &h_path_is_dir);
  d.add("file_create", &h_file_create);
  d.add("file_rename", &h_file_rename);
  d.add("file_delete", &h_file_delete);
  d.add("folder_create", &h_folder_create);
  d.add("vault_list_files", &h_vault_list_files);
  d.add("copy_file_into", &h_copy_file_into);
  d.add("save_image_bytes", &h_save_image_bytes);
  d.add("write_binary_file", &h_write_binary_file);
  d.add("save_downloaded_file", &h_save_downloaded_file);
  d.add("load_session", &h_load_session);
  d.add("save_session", &h_save_session);
  d.add("open_external", &h_open_external);
  d.add("open_html_in_browser", &h_open_html_in_browser);
  d.add("reveal_in_explorer", &h_reveal_in_explorer);
  d.add("read_clipboard_html", &h_read_clipboard_html);
  d.add("device_default_name", &h_device_default_name);
  d.add("list_system_fonts", &h_list_system_fonts);
  d.add("ocr_provider", &h_ocr_provider);
  d.add("ocr_image", &h_ocr_image);
  d.add("kb_list", &h_kb_list);
  d.add("kb_search", &h_kb_search);
  d.add("kb_create", &h_kb_create);
}

}  // namespace zudoze::commands
