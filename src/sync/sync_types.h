// Records that travel through a sync run: what stores list, what the plan
// decides, what the run reports, and the clocks a run reads.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/json.h"

namespace zudoze::sync {

// Files in the root of the remote side that belong to the engine itself.
// Their names begin with ".", so no scan ever lists them as notes.
inline constexpr const char* kLockFileName = ".zudoze-sync.lock";
inline constexpr const char* kTombstoneFileName = ".zudoze-tombstones.json";

// One file as a store lists it. `path` is relative to the store's root with
// "/" separators; `hash` is md5_hex of the content (Drive may give "").
struct StoreEntry {
  std::string path;
  std::string hash;
  uint64_t mtimeMs = 0;
  uint64_t size = 0;
};

// One cross-device lock file as the remote store lists it.
struct LockFile {
  std::string id;  // what remove_lock takes
  std::string text;
  uint64_t modifiedMs = 0;  // 0 where the store reports none
};

// Answer of SyncStore::remote_unchanged. The numbers are the ones the
// diagnostics and other devices' code know.
enum class RemoteChange : int { Changed = 0, Unchanged = 1, Unknown = 2 };

// The state both sides agreed on at the end of the last good run.
struct BaseEntry {
  std::string hash;
  uint64_t mtimeMs = 0;
  bool operator==(const BaseEntry&) const = default;
};

using ListingMap = std::map<std::string, StoreEntry>;  // by path, byte order
using BaseMap = std::map<std::string, BaseEntry>;
using HoldSet = std::set<std::string>;

// The record of a deletion that a run carried out, kept in the remote root.
struct Tombstone {
  std::string path;
  std::string hash;
  std::string device;
  uint64_t ts = 0;
};
using TombstoneMap = std::map<std::string, Tombstone>;

// One planned step for one path.
struct SyncAction {
  // SetAside: the local note goes to both sides under `copyName` and leaves
  // its path, which the shared side recorded as deleted in a version this
  // device never agreed on.
  enum class Kind { Upload, Download, DeleteLocal, DeleteRemote, Conflict, SetAside };
  Kind kind = Kind::Upload;
  std::string path;
  std::string copyName;     // Conflict and SetAside
  bool localNewer = false;  // Conflict only
  bool operator==(const SyncAction&) const = default;
};

// What a run that did not fail reports to the page in "sync:done".
struct SyncReport {
  uint64_t uploaded = 0;
  uint64_t downloaded = 0;
  uint64_t deletedLocal = 0;
  uint64_t deletedRemote = 0;
  uint64_t conflicts = 0;
  std::vector<std::string> warnings;
  std::vector<std::string> conflictFiles;
  std::vector<std::string> deletedLocalFiles;
  std::vector<std::string> deletedRemoteFiles;
};
void to_json(Json& j, const SyncReport& r);

// Clocks and sleeping are the Env's, so whole runs can be played with fake
// time.
using zudoze::MonotonicClock;
using zudoze::Sleeper;
using zudoze::WallClock;

// The three together, as a run takes them.
struct SyncClocks {
  WallClock* wall = nullptr;
  MonotonicClock* mono = nullptr;
  Sleeper* sleeper = nullptr;
  // How often, in real milliseconds, a held lock's age is looked at while
  // the run works (so a long copy never lets it turn stale); 0: only between
  // the run's own steps (runs played step by step on fake time).
  uint64_t lock_check_ms = 5000;
};

// The process Env as all three (never null members).
SyncClocks system_clocks();

}  // namespace zudoze::sync
