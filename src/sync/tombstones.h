// The tombstone file: the notes sync runs deleted, so that a device without
// a base map deletes them too instead of sending them up again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/result.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

// Tombstone file: compact JSON array ordered by path, members
// "path","hash","ts","device". Reading is strict; a later duplicate path wins.
Result<TombstoneMap> parse_tombstones(std::string_view text);
std::string serialize_tombstones(const TombstoneMap& map);
// Drops tombstones 60 days old or older.
void prune_tombstones(TombstoneMap& map, uint64_t now_ms);

}  // namespace zudoze::sync
