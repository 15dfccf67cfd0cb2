// Strict reading of the sync engine's own JSON files (base map, tombstones),
// which come from shared folders and must be refused when damaged.
#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "common/result.h"

namespace zudoze::sync {

// Any syntax error, a key repeated in one object, or nesting past
// kMaxJsonDepth fails. Builds a std::map-backed value: the files hold tens of
// thousands of entries.
Result<nlohmann::json> parse_strict_fast(std::string_view text);

}  // namespace zudoze::sync
