// The per-root trash of the mobile workspace: the folder ".trash" directly
// under a root, its items under their trashed names, and "index.json", the
// list of what was trashed from where.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::workspace::mobile {

namespace fs = std::filesystem;

struct TrashItem {
  std::string trashed_name;
  std::string original_path;
  std::string name;
  uint64_t deleted_ms = 0;
};
void to_json(Json& j, const TrashItem& t);
bool operator==(const TrashItem& a, const TrashItem& b);

fs::path trash_dir_of(std::string_view root);

// The index as stored; anything missing, unreadable or malformed reads as an
// empty list (the items themselves stay in the trash folder).
std::vector<TrashItem> read_trash_index(const fs::path& trash_dir);
// Rewrites the whole index (compact JSON array, atomically replaced).
Status write_trash_index(const fs::path& trash_dir, const std::vector<TrashItem>& items);
// The index text for `items`, exactly as written.
std::string trash_index_text(const std::vector<TrashItem>& items);

// The name an item keeps in the trash: the path's last component, or "file".
std::string trash_item_name(std::string_view path);
// The first free candidate in `trash_dir`: "<ms>-<name>", then "<ms>-<k>-<name>"
// for k = 1, 2, ...
std::string pick_trashed_name(const fs::path& trash_dir, uint64_t ms, std::string_view name);
// Where a restore goes when `dest` is taken: "<stem> (restored)<.ext>" beside
// it, then "<stem> (restored N)<.ext>" for N = 2, 3, ... (never a taken name).
Result<fs::path> free_restore_path(const fs::path& dest);

// The commands' bodies. `now_ms` is the trashing time (tests pass their own).
Result<std::string> mobile_trash(std::string_view root, std::string_view path, uint64_t now_ms);
std::vector<TrashItem> mobile_list_trash(std::string_view root);
Result<std::string> mobile_restore_trash(std::string_view root, std::string_view trashed_name);
Status mobile_delete_trash(std::string_view root, std::string_view trashed_name);
Status mobile_empty_trash(std::string_view root);

}  // namespace zudoze::workspace::mobile
