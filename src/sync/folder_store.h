// A folder on this computer as one side of a sync: the local side of every
// run, and the remote side of a folder sync.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"
#include "sync/folder_io.h"
#include "sync/folder_walk.h"
#include "sync/sync_store.h"

namespace zudoze::sync {

class FolderStore : public SyncStore {
 public:
  // `root` exactly as the caller received it. With `hash_cache` (see
  // folder_hash_cache_path) the hashes of unchanged files are also kept
  // between runs, so an unchanged folder costs little more than its listing;
  // a file counts as unchanged while its size, times and inode are.
  explicit FolderStore(std::filesystem::path root, std::filesystem::path hash_cache = {});
  ~FolderStore() override;

  Result<std::vector<StoreEntry>> list() override;
  Result<std::vector<StoreEntry>> list_paths(const std::vector<std::string>& paths) override;
  Result<std::string> read(const std::string& path) override;
  Result<std::optional<std::string>> read_optional(const std::string& path) override;
  Status write(const std::string& path, std::string_view bytes) override;
  Status remove(const std::string& path) override;
  RemoteChange remote_unchanged() override { return RemoteChange::Unknown; }
  void save_change_token() override {}
  Result<std::vector<LockFile>> list_locks() override;
  Status write_lock(const std::string& text) override;
  Status remove_lock(const std::string& id) override;
  Result<bool> write_if(const std::string& path, std::string_view bytes, const Expected& expect) override;
  Result<bool> remove_if(const std::string& path, const Expected& expect) override;
  Result<std::unique_ptr<ChunkReader>> open_chunks(const std::string& path) override;
  Result<bool> write_chunks_if(const std::string& path, ChunkReader& from, const Expected& expect,
                               std::string& hash) override;
  // fsync of each file written and each folder changed since the last
  // flush (one flush of the whole file system when very many were), so the
  // cost follows the run's own writes, not whatever else waits for the disk.
  Status flush() override;

  const std::filesystem::path& root() const { return root_; }
  // Notes this store deletes or replaces go to `trash` first, so a
  // deletion that a sync carried out here can be undone (the local side of
  // every run). With a null trash such deletions fail and the note stays.
  void trash_deletions(platform::Trash* trash) {
    trash_mode_ = true;
    trash_ = trash;
  }
  // Files whose times lie within this window before a listing may still
  // change without their times moving (coarse file-system clocks): their
  // hashes are not kept for later runs. 2000 ms unless set.
  void set_settle_window_ms(int64_t ms) { settle_ns_ = ms * 1000000; }
  // Files hashed since the store was made (a file whose size, times and
  // inode are unchanged since an earlier listing is not hashed again).
  uint64_t files_hashed() const;

 private:
  void load_cache_locked();
  Result<std::vector<StoreEntry>> list_paths_in(const std::vector<std::string>& paths, size_t begin, size_t end);
  Status replace(const std::string& path, const std::function<Status(int)>& fill, const Expected* expect, bool& done);
  void note_written(const std::string& path);
  void note_created_folders(const std::vector<std::string>& created);

  std::filesystem::path root_;
  mutable std::mutex mu_;
  KnownFiles seen_;
  uint64_t hashed_ = 0;
  std::filesystem::path cache_file_;
  bool cache_loaded_ = false;
  bool cache_dirty_ = false;
  int64_t settle_ns_ = 2000000000;
  bool trash_mode_ = false;
  platform::Trash* trash_ = nullptr;
  // What flush() must make durable: files written and folders whose names
  // changed since the last flush, and whether this store made its root.
  std::mutex unflushed_mu_;
  std::set<std::string> unflushed_files_;
  std::set<std::string> unflushed_folders_;
  bool root_made_ = false;
  WritebackQueue writeback_;
};

// Where the hashes of a local folder are kept between runs: "sync/hashes-"
// plus 16 hexadecimal digits of the root's MD5, ".txt", in the data folder.
std::filesystem::path folder_hash_cache_path(const std::filesystem::path& data_dir, const std::string& root);

}  // namespace zudoze::sync
