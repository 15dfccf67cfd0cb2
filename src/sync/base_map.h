// The base-map file: what both sides agreed on after the last run, kept per
// pair of folders so the next run can tell edits from deletions.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/result.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

// Base-map file: compact JSON object path -> {"hash","mtimeMs"} in byte order.
std::string base_map_file_name(std::string_view local_root, std::string_view remote_id);
Result<BaseMap> parse_base_map(std::string_view text);
// The same reading done by the strict JSON reader alone. parse_base_map
// reads the written form in one pass and leaves everything else to this, so
// the two always agree.
Result<BaseMap> parse_base_map_json(std::string_view text);
std::string serialize_base_map(const BaseMap& base);
BaseMap load_base_map(const std::filesystem::path& file);  // any failure: empty
Status save_base_map(const std::filesystem::path& file, const BaseMap& base);

}  // namespace zudoze::sync
