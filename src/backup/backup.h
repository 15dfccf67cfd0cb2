// Full backups (manifest plus Knowledge Base, plain or encrypted), their
// pruning, reading and restore; Knowledge Base archives and rotating backups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "backup/backup_file.h"
#include "common/json.h"
#include "common/result.h"

namespace zudoze::backup {

// Also the fallback for anything in this header that carries no note of its own: paths are passed
// as UTF-8 strings or fs::path, and failures come back in Result or Status rather than as an extra
// field in these structs.
inline constexpr char kManifestEntry[] = "zudoze-backup.json";
inline constexpr char kMsgNotBackup[] = "This is not a Zudoze backup.";
inline constexpr char kMsgNotEmpty[] =
    "That folder is not empty. Choose an empty folder, so nothing in it is overwritten.";
inline constexpr char kMsgBadName[] = "Bad backup file name.";

struct BackupWriteResult {
  uint64_t kbFiles = 0;
  uint64_t bytes = 0;
};
// The JSON library finds this overload by argument-dependent lookup, so it has to stay in the
// namespace of its struct.
void to_json(Json& j, const BackupWriteResult& r);

struct BackupInfo {
  std::string manifest;
  uint64_t kbFiles = 0;
  bool locked = false;
};
void to_json(Json& j, const BackupInfo& r);

struct BackupFile {
  std::string name;
  uint64_t size = 0;
  uint64_t modifiedMs = 0;
};
void to_json(Json& j, const BackupFile& r);

// Sealing accepts only a nonzero iteration count and a chunk from kMinChunk to kMaxChunk (1024 to
// 67108864 bytes); seal_backup_fd answers anything else with kMsgEncryptFailed.
struct WriteOptions {
  uint32_t iterations = kWriteIterations;
  uint64_t chunk = kWriteChunk;
  // Borrowed, so the pointee must outlive the call. Null makes sealing draw a fresh salt and
  // nonce; reusing a fixed pair with the same password and iterations would repeat AES-GCM nonces
  // under one key.
  const FixedRandom* fixed = nullptr;
};

bool is_backup_file_name(const fs::path& path);

// An absent keep is distinct from a keep of 0. The default options are a temporary that dies with
// the calling expression, so no reference to them may be retained.
Result<BackupWriteResult> write_backup(const std::string& target, const std::string& manifest,
                                       const std::optional<std::string>& kb_root,
                                       const std::optional<std::string>& password, std::optional<uint64_t> keep,
                                       const WriteOptions& options = {});
// Writes the plain archive; returns the number of Knowledge Base files.
Result<uint64_t> write_backup_zip(const fs::path& archive, const std::string& manifest,
                                  const std::optional<std::string>& kb_root, const fs::path& leave_out);
// Keeps the `keep` greatest backup names of the folder; `keep_name` (the
// backup just written) is never deleted.
Status prune_backups(const fs::path& folder, uint64_t keep, const std::string& keep_name = {});

Result<BackupInfo> read_backup(const std::string& path, const std::optional<std::string>& password);
Result<uint64_t> restore_backup_kb(const std::string& path, const std::optional<std::string>& password,
                                   const std::string& target);

// Unlike in write_backup, keep cannot be absent here, so the caller has to choose a count.
Status kb_backup_zip(const std::string& root, const std::string& backup_folder, const std::string& filename,
                     uint64_t keep);
Result<uint64_t> kb_restore_zip(const std::string& zip_path, const std::string& target_folder);
Result<std::vector<BackupFile>> kb_list_backups(const std::string& backup_folder);
Result<std::vector<BackupFile>> list_backup_files(const std::string& folder);
Status write_rotating_backup(const std::string& folder, const std::string& filename, const std::string& content,
                             uint64_t keep);

}  // namespace zudoze::backup
