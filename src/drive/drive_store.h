// A Google Drive folder as the remote side of a sync. Paths are relative to
// the sync folder; a cache from path to Drive item (filled by every listing)
// spares most look-up requests. The cache's mutex is never held during a
// request.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "google/drive_api.h"
#include "google/google_config.h"
#include "google/http_client.h"
#include "sync/sync_store.h"

namespace zudoze::drive {

struct DriveCacheEntry {
  std::string id;
  uint64_t modifiedMs = 0;
  bool isFolder = false;
};
using DriveIdCache = std::unordered_map<std::string, DriveCacheEntry>;

// The non-empty parts between "/" characters.
std::vector<std::string> split_path_segments(std::string_view path);

// A Drive name that can stand as one component of a local path: not empty,
// no "/", "\" or NUL, not "." or "..".
bool is_safe_drive_name(std::string_view name);

// "sync/drive-changes-token" in the application-data folder (the folder is
// created); nothing when that fails.
std::optional<std::filesystem::path> drive_changes_token_path(const std::filesystem::path& data_dir);

class DriveStore : public sync::SyncStore {
 public:
  struct Options {
    std::string access_token;
    std::string folder_id;
    std::optional<std::filesystem::path> changes_token_path;
    google::GoogleConfig config;
    Sleeper* sleep = nullptr;  // null: the process Env
  };
  explicit DriveStore(Options options);

  Result<std::vector<sync::StoreEntry>> list() override;
  Result<std::string> read(const std::string& path) override;
  Result<std::optional<std::string>> read_optional(const std::string& path) override;
  Status write(const std::string& path, std::string_view bytes) override;
  Status remove(const std::string& path) override;
  sync::RemoteChange remote_unchanged() override;
  void save_change_token() override;
  Result<std::vector<sync::LockFile>> list_locks() override;
  Status write_lock(const std::string& text) override;
  Status remove_lock(const std::string& id) override;
  Result<bool> write_if(const std::string& path, std::string_view bytes, const sync::Expected& expect) override;
  Result<bool> remove_if(const std::string& path, const sync::Expected& expect) override;
  // Contents pass in pieces both ways: a download is read as it arrives, an
  // upload is sent from the source as it is read, so a file of any size is
  // copied in bounded memory.
  Result<std::unique_ptr<sync::ChunkReader>> open_chunks(const std::string& path) override;
  Result<bool> write_chunks_if(const std::string& path, sync::ChunkReader& from, const sync::Expected& expect,
                               std::string& hash) override;
  // Drive's own checksum, without a download (unless the item has none).
  Result<std::string> content_hash(const std::string& path) override;

  // The folder walk: lists folder `folder_id` below `prefix` into `out` and
  // `cache`, settling duplicate file names by trashing the older copy.
  Status walk(const std::string& folder_id, const std::string& prefix, std::vector<sync::StoreEntry>& out,
              DriveIdCache& cache);
  // The Drive item a path names: from the cache, else by one name query per
  // part (the result is cached).
  Result<std::optional<DriveCacheEntry>> resolve_path(const std::string& path);

  DriveIdCache cache_snapshot() const;
  const std::string& folder_id() const { return folder_id_; }

 private:
  // The writes once their check passed: `expect` is also held against an
  // older item of the name that turns up while the file is made. `hash`,
  // when given, receives the checksum of what Drive stored.
  Result<bool> write_checked(const std::string& path, google::BodySource& content, const sync::Expected* expect,
                             std::string* hash = nullptr);
  // Drive's answer to a download of the path, its body still to be read;
  // null for a missing file when that is no error.
  Result<std::unique_ptr<google::DriveMediaReader>> open_download(const std::string& path, bool missing_is_error);
  // Drive's checksum of the file now ("" for an item that has none), or none
  // when it is missing.
  Result<std::optional<std::string>> current_md5(const std::string& path);
  struct Item {
    std::string id;
    std::string mime;
    std::optional<std::string> md5;
  };
  // The items named like the path's last part in its parent folder; nothing
  // when the parent does not exist.
  Result<std::optional<std::vector<Item>>> items_at(const std::string& path, bool with_md5);
  Result<std::optional<std::string>> download(const std::string& path, bool missing_is_error);
  void take_change_position();
  void cache_put(const std::string& path, DriveCacheEntry e);
  void cache_erase(const std::string& path);

  google::HttpClient http_;
  google::DriveContext ctx_;
  std::string folder_id_;
  std::optional<std::filesystem::path> changes_token_path_;

  mutable std::mutex mu_;
  DriveIdCache cache_;
  bool position_taken_ = false;
  std::optional<std::string> position_;  // Drive's change position before this run listed anything
};

}  // namespace zudoze::drive
