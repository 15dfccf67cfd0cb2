/*
 * Moves files and folders into a ".trash" folder under a root, and restores or deletes them there.
 * The folder holds the items; the index beside them holds where each came from, which restoring
 * cannot do without. Trashing, restoring and deleting one item each change the folder first and
 * the index second, so a failed move or removal leaves the stored index as it was. The index is
 * read whole, changed in memory and rewritten whole, so changes to one root's trash must not
 * overlap.
 */
#include "workspace/mobile_trash.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "common/fs.h"
#include "common/text.h"
#include "workspace/files.h"
#include "workspace/mobile_workspace.h"

namespace zudoze::workspace::mobile {

// These keys are also the ones read_entry demands. A key renamed on one side only would make each
// stored index read as empty.
void to_json(Json& j, const TrashItem& t) {
  j = Json::object();
  j["trashedName"] = t.trashed_name;
  j["originalPath"] = t.original_path;
  j["name"] = t.name;
  j["deletedMs"] = t.deleted_ms;
}

bool operator==(const TrashItem& a, const TrashItem& b) {
  return a.trashed_name == b.trashed_name && a.original_path == b.original_path && a.name == b.name &&
         a.deleted_ms == b.deleted_ms;
}

namespace {

// Lies in the same folder as the items. Names from pick_trashed_name start with digits and a dash,
// so a trashed "index.json" becomes something like "1700-index.json" and cannot collide with it.
constexpr const char* kIndexName = "index.json";

// Any entry at all, a dangling link included: a name that is taken.
bool taken(const fs::path& p) {
  // lstat looks at a link itself, so a dangling one counts as taken. Any failure of lstat reads as
  // free; the rename_noreplace that follows still refuses to replace an entry.
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// Unlike taken, this is false for a link whose target is gone, so the listing leaves such an item
// out.
bool exists_following_links(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0;
}

// A trashed name must name one entry directly inside the trash folder.
bool is_plain_name(std::string_view name) {
  // ".." joined to the trash folder would name the root itself, a slash would reach into other
  // folders, and a NUL would cut the path short in the C calls.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\\') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

Status check_trashed_name(std::string_view name) {
  if (!is_plain_name(name)) return err("Not a name inside the trash: " + std::string(name));
  return {};
}

// Needs all four keys with the right types; unknown keys are ignored. On false, `out` may be
// partly filled and must be dropped.
bool read_entry(const Json& e, TrashItem& out) {
  if (!e.is_object()) return false;
  bool have_trashed = false, have_original = false, have_name = false, have_ms = false;
  for (auto it = e.begin(); it != e.end(); ++it) {
    const std::string& k = it.key();
    const Json& v = it.value();
    if (k == "trashedName") {
      if (!v.is_string()) return false;
      out.trashed_name = v.get<std::string>();
      have_trashed = true;
    } else if (k == "originalPath") {
      if (!v.is_string()) return false;
      out.original_path = v.get<std::string>();
      have_original = true;
    } else if (k == "name") {
      if (!v.is_string()) return false;
      out.name = v.get<std::string>();
      have_name = true;
    } else if (k == "deletedMs") {
      // Refuses negative and fractional numbers as well as text: -5 or 1.5 makes the entry
      // malformed.
      if (!v.is_number_unsigned()) return false;
      out.deleted_ms = v.get<uint64_t>();
      have_ms = true;
    }
  }
  return have_trashed && have_original && have_name && have_ms;
}

// The page may send a folder's path with a trailing slash.
fs::path without_trailing_slashes(std::string_view p) {
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  // "/a/b/" becomes "/a/b", while "/" stays. With the slash kept, filename() would be empty and
  // parent_path() would be "/a/b", so a restore would create the very folder it is about to move
  // into place.
  return fs::path(std::string(p));
}

}  // namespace

fs::path trash_dir_of(std::string_view root) { return fs::path(std::string(root)) / ".trash"; }

std::vector<TrashItem> read_trash_index(const fs::path& trash_dir) {
  std::vector<TrashItem> items;
  auto text = read_file(trash_dir / kIndexName);
  if (!text.ok() || !is_valid_utf8(*text)) return items;
  auto doc = parse_json_strict(*text);
  if (!doc.ok() || !doc->is_array()) return items;
  for (const auto& e : *doc) {
    TrashItem t;
    // One malformed entry voids the list, including the entries read before it: with a bad third
    // entry, the first two are not returned either.
    if (!read_entry(e, t)) return {};
    items.push_back(std::move(t));
  }
  return items;
}

std::string trash_index_text(const std::vector<TrashItem>& items) {
  Json arr = Json::array();
  for (const auto& t : items) arr.push_back(t);
  return dump_json(arr);
}

Status write_trash_index(const fs::path& trash_dir, const std::vector<TrashItem>& items) {
  return write_file_atomic(trash_dir / kIndexName, trash_index_text(items));
}

std::string trash_item_name(std::string_view path) {
  std::optional<std::string> last = last_component(path);
  if (!last || !is_valid_utf8(*last)) return "file";
  return *last;
}

std::string pick_trashed_name(const fs::path& trash_dir, uint64_t ms, std::string_view name) {
  const std::string stamp = std::to_string(ms);
  std::string candidate = stamp + "-" + std::string(name);
  // For 1700 and "a.md" this tries "1700-a.md", "1700-1-a.md", "1700-2-a.md" and so on. The name
  // is only looked up, not reserved, so the caller must move with a call that does not replace.
  for (uint64_t k = 1; taken(trash_dir / candidate); ++k)
    candidate = stamp + "-" + std::to_string(k) + "-" + std::string(name);
  return candidate;
}

// Only the last extension is split off: "a.tar.gz" gives "a.tar (restored).gz". A leading dot
// starts no extension, so ".env" gives ".env (restored)".
Result<fs::path> free_restore_path(const fs::path& dest) {
  const fs::path file = dest.filename();
  const std::string raw_stem = file.stem().string();
  const std::string raw_ext = file.extension().string();  // with its dot, or empty
  // A stem that is not valid UTF-8 is replaced by "file", and such an extension is dropped, so the
  // new name is valid text.
  const std::string stem = raw_stem.empty() || !is_valid_utf8(raw_stem) ? "file" : raw_stem;
  const std::string ext = raw_ext.empty() || !is_valid_utf8(raw_ext) ? "" : raw_ext;
  fs::path candidate = dest.parent_path() / (stem + " (restored)" + ext);
  // The plain "(restored)" name first; when that is taken too, a counted one,
  // so the item that lies there is never replaced.
  for (int n = 2; taken(candidate); ++n) {
    // The last name tried is "(restored 9999)"; when that is taken too, the restore fails with the
    // system's "exists" text.
    if (n > 9999) return err(os_error_text(EEXIST));
    candidate = dest.parent_path() / (stem + " (restored " + std::to_string(n) + ")" + ext);
  }
  return candidate;
}

Result<std::string> mobile_trash(std::string_view root, std::string_view path, uint64_t now_ms) {
  const fs::path trash = trash_dir_of(root);
  std::error_code ec;
  // A folder that is already there is no error, so the first use and later ones take the same way.
  fs::create_directories(trash, ec);
  if (ec) return err(os_error_text(ec));

  const std::string name = trash_item_name(path);
  const std::string trashed = pick_trashed_name(trash, now_ms, name);
  if (auto moved = rename_noreplace(fs::path(std::string(path)), trash / trashed); !moved.ok())
    return std::move(moved).take_error();

  // Read only after the move has succeeded, so no entry is written for an item that never reached
  // the trash.
  auto items = read_trash_index(trash);
  // The path is stored as the caller sent it, trailing slashes included; mobile_restore_trash
  // strips them.
  items.push_back(TrashItem{trashed, std::string(path), name, now_ms});
  if (auto w = write_trash_index(trash, items); !w.ok()) return std::move(w).take_error();
  return trashed;
}

std::vector<TrashItem> mobile_list_trash(std::string_view root) {
  const fs::path trash = trash_dir_of(root);
  std::vector<TrashItem> out;
  for (auto& t : read_trash_index(trash)) {
    // An entry that does not name a plain item can never be restored or
    // deleted; an item removed by other means is not offered either.
    if (is_plain_name(t.trashed_name) && exists_following_links(trash / t.trashed_name)) out.push_back(std::move(t));
  }
  // Items with equal times keep their index order: times 5, 9, 5 come out as 9, then the first 5,
  // then the second. Entries filtered out above stay in the stored index.
  std::stable_sort(out.begin(), out.end(),
                   [](const TrashItem& a, const TrashItem& b) { return a.deleted_ms > b.deleted_ms; });
  return out;
}

Result<std::string> mobile_restore_trash(std::string_view root, std::string_view trashed_name) {
  if (auto ok = check_trashed_name(trashed_name); !ok.ok()) return std::move(ok).take_error();
  const fs::path trash = trash_dir_of(root);
  auto items = read_trash_index(trash);
  auto it =
      std::find_if(items.begin(), items.end(), [&](const TrashItem& t) { return t.trashed_name == trashed_name; });
  // An item without an index entry cannot be restored even if it lies in the folder, since only
  // the entry knows the original path.
  if (it == items.end()) return err("Item not found in trash");

  const fs::path source = trash / std::string(trashed_name);
  fs::path dest = without_trailing_slashes(it->original_path);
  if (taken(dest)) {
    auto alt = free_restore_path(dest);
    if (!alt.ok()) return std::move(alt).take_error();
    dest = std::move(alt.value());
  }
  // A bare relative name such as "a.md" has no parent to create. Otherwise the original folder may
  // have been removed since the trashing and is made again.
  if (dest.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    if (ec) return err(os_error_text(ec));
  }
  // A move keeps the item's content and times as they were; it never
  // replaces what may have appeared at the destination meanwhile.
  if (auto moved = rename_noreplace(source, dest); !moved.ok()) return std::move(moved).take_error();

  // `it` is still valid because `items` has not changed since the search. Erasing after the move
  // keeps the entry when the move fails.
  items.erase(it);
  if (auto w = write_trash_index(trash, items); !w.ok()) return std::move(w).take_error();
  // The path really used, which may carry "(restored)", so the caller must not assume the original
  // one.
  return to_utf8_lossy(dest.string());
}

Status mobile_delete_trash(std::string_view root, std::string_view trashed_name) {
  if (auto ok = check_trashed_name(trashed_name); !ok.ok()) return ok;
  const fs::path trash = trash_dir_of(root);
  auto items = read_trash_index(trash);
  const fs::path item = trash / std::string(trashed_name);
  // An item that is already gone is no error: its entry is still dropped below.
  if (taken(item)) {
    // remove_all never follows a link: a linked folder's contents stay.
    std::error_code ec;
    fs::remove_all(item, ec);
    // Leaves the index alone, so whatever could not be removed keeps its entry and the deletion
    // can be tried again.
    if (ec) return err(os_error_text(ec));
  }
  // Drops each entry with this name, should the index hold it more than once.
  std::erase_if(items, [&](const TrashItem& t) { return t.trashed_name == trashed_name; });
  return write_trash_index(trash, items);
}

Status mobile_empty_trash(std::string_view root) {
  const fs::path trash = trash_dir_of(root);
  struct stat st {};
  // No trash folder means there is nothing to empty, which counts as success.
  if (::stat(trash.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  std::error_code ec;
  // The index goes with the folder; the next mobile_trash creates both again.
  fs::remove_all(trash, ec);
  if (ec) return err(os_error_text(ec));
  return {};
}

}  // namespace zudoze::workspace::mobile
