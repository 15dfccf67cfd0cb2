// The interface every side of a sync implements (a folder on this computer,
// a Drive folder, the fakes of the tests). The engine knows nothing else
// about a side.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "crypto/crypto.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

// MD5 of the bytes as 32 lower-case hexadecimal digits: the content hash both
// sides must agree on.
using crypto::md5_hex;

// The same hash over bytes that arrive in pieces.
using crypto::Md5Stream;

// A file's content in pieces, so a copy of any size holds one piece at a
// time. next() fills up to `cap` bytes and answers how many; 0 at the end.
class ChunkReader {
 public:
  virtual ~ChunkReader() = default;
  virtual Result<size_t> next(char* buf, size_t cap) = 0;
  // How many bytes next() gives in all, when that is known before the first
  // piece (a file); none otherwise.
  virtual std::optional<uint64_t> size() const { return std::nullopt; }
  // Starts again at the first byte, so that a store can send the content
  // once more after a failed attempt; false when the source cannot.
  virtual bool rewind() { return false; }
};

// The size of the pieces copies move in.
inline constexpr size_t kCopyChunkBytes = 1 << 20;

// Refuses a relative path with "..", ".", empty components, a leading "/",
// "\" or NUL. Every store calls it before a path reaches its storage, so a
// name coming from another device can never leave the root.
Status check_store_path(std::string_view path);

// Names no store lists: hidden ones (the lock, the tombstones, other
// programs' folders) and the ".part" files of writes in progress.
bool is_skipped_store_name(std::string_view name);

// What a conditional change expects to find at its path right before it
// changes it: the state the plan was made against.
struct Expected {
  enum class Kind { Anything, Absent, Hash };
  Kind kind = Kind::Anything;
  std::string hash;

  static Expected anything() { return {}; }
  static Expected absent() { return {Kind::Absent, {}}; }
  static Expected content(std::string h) { return {Kind::Hash, std::move(h)}; }
  // True when `current` (md5_hex of the file, or none when it is missing)
  // is what this expects.
  bool matches(const std::optional<std::string>& current) const;
};

// A store over one root. The engine calls every operation from its run thread
// and from up to eight transfer workers at once, so all of them must be
// thread-safe. Paths are relative to the root, "/"-separated; a store refuses
// unsafe ones with check_store_path. Failures are English texts that the
// engine passes on unchanged.
class SyncStore {
 public:
  virtual ~SyncStore() = default;

  // Every file below the root at any depth, except names beginning with "."
  // or ending in ".part" (at any depth, folders included) and links. A file
  // or folder that cannot be read fails the whole listing: never skip one,
  // or the engine takes it for deleted.
  virtual Result<std::vector<StoreEntry>> list() = 0;
  // The entries of just these paths, as list() gives them; a path that is
  // no listed file now is left out. A run asks for the few paths it
  // changed, where a whole listing would cost as much as the folder. The
  // default lists everything and keeps those paths.
  virtual Result<std::vector<StoreEntry>> list_paths(const std::vector<std::string>& paths);
  // The whole content; a missing file is an error.
  virtual Result<std::string> read(const std::string& path) = 0;
  // The whole content, or none when the file does not exist. Any other
  // failure (no access, network) is an error, never none.
  virtual Result<std::optional<std::string>> read_optional(const std::string& path) = 0;
  // Creates or replaces the file (missing parent folders created). A crash
  // must never leave a partial file under `path` (write "<path>.part" and
  // rename, or the store's own atomic upload).
  virtual Status write(const std::string& path, std::string_view bytes) = 0;
  // Removes the file; a file that is already gone counts as removed.
  virtual Status remove(const std::string& path) = 0;

  // 1: nothing changed since the last save_change_token; 0: something did;
  // 2: the store cannot tell (only 1 lets a run skip listing this side).
  virtual RemoteChange remote_unchanged() = 0;
  // Remembers the current change position; reports no failure.
  virtual void save_change_token() = 0;
  // Every lock file ".zudoze-sync.lock" of the root, alive or not.
  virtual Result<std::vector<LockFile>> list_locks() = 0;
  // Creates a lock file holding exactly `text` (a folder replaces its one
  // lock file; Drive creates one more file).
  virtual Status write_lock(const std::string& text) = 0;
  virtual Status remove_lock(const std::string& id) = 0;

  // Conditional forms used wherever the engine replaces or removes a file
  // that somebody may have changed since the plan: they do nothing and answer
  // false when the file no longer is what `expect` says. The defaults check
  // with read_optional and md5_hex just before the change; a store that can
  // check closer to the change (or more cheaply) overrides them.
  virtual Result<bool> write_if(const std::string& path, std::string_view bytes, const Expected& expect);
  virtual Result<bool> remove_if(const std::string& path, const Expected& expect);

  // The copies of a run go through these two. The defaults hold the whole
  // file (read, then write_if); a store that can move pieces overrides them,
  // so a file of any size is copied in bounded memory. write_chunks_if sets
  // `hash` to md5_hex of everything it took from `from`.
  virtual Result<std::unique_ptr<ChunkReader>> open_chunks(const std::string& path);
  virtual Result<bool> write_chunks_if(const std::string& path, ChunkReader& from, const Expected& expect,
                                       std::string& hash);
  // md5_hex of the file's content now; a missing file is an error, as for
  // read. The default reads the file in pieces; a store that knows the hash
  // without handing the bytes over overrides it.
  virtual Result<std::string> content_hash(const std::string& path);

  // Makes the writes made so far durable. The engine calls it on both sides
  // after a plan was carried out and before it records the new base, so a
  // power loss can never leave a recorded base beside lost file contents.
  // Stores whose writes are durable when they return keep the default.
  virtual Status flush() { return {}; }
};

}  // namespace zudoze::sync
