// The mobile workspace: its two root folders and the file list of one folder.
// Nothing here is tied to those roots; the listing works on any folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::workspace::mobile {

namespace fs = std::filesystem;

struct MobileRoots {
  std::string notes_root;
  std::string kb_root;
};
void to_json(Json& j, const MobileRoots& r);

struct DirEntry {
  std::string name;
  std::string path;
  bool is_dir = false;
  bool is_plan = false;
  uint64_t mtime_ms = 0;
};
void to_json(Json& j, const DirEntry& e);

// Which files the editor opens (the app's file-type policy); folders are
// never passed to it.
using SupportedPath = std::function<bool(std::string_view path)>;

// Creates "mobile-workspace/notes" and "mobile-workspace/knowledge" inside
// `data_dir` when missing and names them.
Result<MobileRoots> mobile_roots(const fs::path& data_dir);

// The direct children of `dir`: folders first, then files the policy
// accepts, each group newest first. Hidden names are left out. A `dir` that
// is no folder lists as empty.
Result<std::vector<DirEntry>> mobile_list_dir(std::string_view dir, const SupportedPath& supported);

}  // namespace zudoze::workspace::mobile
