// A folder on this computer as one side of a sync: the local side of every
// run, and the remote side of a folder sync.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <unordered_map>

#include "sync/sync_store.h"

namespace zudoze::sync {

class FolderStore : public SyncStore {
 public:
  // `root` exactly as the caller received it.
  explicit FolderStore(std::filesystem::path root);

  Result<std::vector<StoreEntry>> list() override;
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

  const std::filesystem::path& root() const { return root_; }
  // Files hashed since the store was made (a file whose size, times and
  // inode are unchanged since an earlier listing is not hashed again).
  uint64_t files_hashed() const;

  struct Seen {
    uint64_t size = 0;
    int64_t mtime_ns = 0;
    int64_t ctime_ns = 0;
    uint64_t inode = 0;
    std::string hash;
  };

 private:
  Status replace(const std::string& path, std::string_view bytes, const Expected* expect, bool& done);

  std::filesystem::path root_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, Seen> seen_;
  uint64_t hashed_ = 0;
};

}  // namespace zudoze::sync
