// Deciding what a run does: listings by path, the plan and the base map of
// the next run. Everything here is pure. The two files the engine keeps are
// read and written in base_map.h and tombstones.h.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "sync/base_map.h"
#include "sync/tombstones.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

// The longest name of one file or folder that every side can carry.
inline constexpr size_t kMaxNameBytes = 255;
// Why a listed path cannot be synced (not UTF-8, a part that
// check_store_path refuses, a part longer than kMaxNameBytes), or none.
std::optional<std::string> unsyncable_name(std::string_view path);

// Listing by path. A path that unsyncable_name refuses is left out with the
// warning "left out on {side}: {path} ({why})", so one odd name never stops
// the other files. A repeated path adds the warning
// "duplicate name on {side}: {path} (kept the newest)" and keeps the entry
// with the larger mtimeMs (the later one on a tie).
ListingMap index_listing(std::vector<StoreEntry> entries, std::string_view side, std::vector<std::string>& warnings);

// "{folder}{stem} (conflict {label}){ext}". Characters of the label that
// could make folders or hide control codes ("/", "\", controls) become "_".
std::string copy_name(std::string_view path, std::string_view label);

// The actions, ascending by path, at most one per path. Tombstones delete
// only while the base is empty (see plan.cpp); a local note whose path the
// shared side recorded as deleted in a version this device never agreed on
// is set aside under a conflict copy name rather than sent up in its place. Conflict copies get
// a name that no listed or based path uses yet (" 2", " 3", ... after the
// label when the plain name is taken), so a copy never replaces a file.
std::vector<SyncAction> plan_sync(const ListingMap& local, const ListingMap& remote, const BaseMap& base,
                                  std::string_view label, const TombstoneMap& tombstones);

// Base of the next run from one local listing: held paths keep their old
// entry (or get none), every other listed path takes its listed state. Only
// right when the plan had nothing to do outside held paths.
BaseMap build_base_map(const ListingMap& local, const BaseMap& base, const HoldSet& hold);

// Base of the next run after a plan was carried out: only what both sides
// were seen to hold. `agreed` holds the content each finished transfer or
// conflict put on both sides (paths and copy names), `removed` the paths
// deleted on both sides; paths whose planned action was not carried out keep
// their old entry; paths without an action take their hash when both sides
// listed it equal. mtimeMs is the local file's when `local_after` lists the
// agreed content there.
BaseMap agreed_base_map(const ListingMap& local, const ListingMap& remote, const BaseMap& base, const HoldSet& hold,
                        const std::set<std::string>& planned, const BaseMap& agreed,
                        const std::set<std::string>& removed, const ListingMap& local_after);

// A plan that would empty one side because the other lists nothing while the
// base remembers files (an unmounted disk, a re-created folder) is refused:
// the message, or none when the plan may run. An empty remote side whose
// notes were deleted by sync runs is told apart by its tombstones: a local
// deletion is refused only for a path without one. Without `tombstones`
// (the plan made before the lock) only the local side is judged. Like the
// stop below, it is passed once the user confirmed the deletions.
std::optional<std::string> refuse_emptied_side(const ListingMap& local, const ListingMap& remote, const BaseMap& base,
                                               const std::vector<SyncAction>& actions, const TombstoneMap* tombstones);

// A plan that would delete more than half of one side's notes, and more than
// kMassDeleteMinimum of them, is refused unless the user confirmed it (a
// folder emptied by mistake, or a tombstone file that names every note, must
// not take the notes with it): the message, which begins with
// kMassDeletePrefix and says how many notes would go, or none.
inline constexpr size_t kMassDeleteMinimum = 10;
inline constexpr const char* kMassDeletePrefix = "This sync would delete ";
std::optional<std::string> refuse_mass_deletion(const ListingMap& local, const ListingMap& remote,
                                                const std::vector<SyncAction>& actions);

}  // namespace zudoze::sync
