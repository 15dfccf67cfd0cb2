// The encrypted backup file: "ZUDOZEBK", a version byte, the little-endian
// header length, the JSON header, then the archive sealed in a stream of
// AES-256-GCM chunks (STREAM with a big-endian 32-bit counter and a
// last-chunk flag), the whole preamble being associated data of every chunk.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/fs.h"
#include "common/result.h"

namespace zudoze::backup {

inline constexpr char kMagic[] = "ZUDOZEBK";  // 8 bytes, no terminator stored
inline constexpr uint8_t kFormatVersion = 1;
inline constexpr uint32_t kWriteIterations = 600000;
inline constexpr uint64_t kWriteChunk = 1048576;
inline constexpr uint32_t kMaxHeaderLength = 65536;
inline constexpr uint64_t kMinChunk = 1024;
inline constexpr uint64_t kMaxChunk = 67108864;
// Highest round count a file may ask for. A file is outside input: without a
// bound a crafted header could hold a thread for hours. Ten million rounds is
// about sixteen times what this program writes and still opens in seconds.
inline constexpr uint32_t kMaxReadIterations = 10000000;

inline constexpr char kMsgDamaged[] = "The backup file is damaged.";
inline constexpr char kMsgNewer[] = "This backup was made by a newer version of Zudoze. Update Zudoze to restore it.";
inline constexpr char kMsgWrongPassword[] = "Wrong password, or the backup file has been altered.";
inline constexpr char kMsgEncryptFailed[] = "Could not encrypt the backup.";
inline constexpr char kMsgPasswordNeeded[] = "PASSWORD_NEEDED";

struct LockHeader {
  std::string kdf;
  uint32_t iterations = 0;
  std::string salt;   // base64
  std::string nonce;  // base64
  std::string cipher;
  uint64_t chunk = 0;
};

// Compact JSON of the header, members in the written order.
std::string lock_header_text(const LockHeader& h);
// Object (any member order, unknown members ignored, none repeated) or an
// array of the six values; nothing else.
std::optional<LockHeader> parse_lock_header(std::string_view text);

// Salt and nonce prefix to use instead of fresh random bytes (known-answer
// tests only).
struct FixedRandom {
  std::string salt;   // 16 bytes
  std::string nonce;  // 7 bytes
};

// Seals the plain archive at `plain` into `out` (created or truncated; flushed
// to disk before it is closed). On failure `out` may hold a partial file that
// the caller removes.
Status seal_backup(const fs::path& plain, const fs::path& out, std::string_view password, uint32_t iterations,
                   uint64_t chunk, const FixedRandom* fixed = nullptr);
// The same from an open plain archive, read from its start.
Status seal_backup_fd(int plain, const fs::path& out, std::string_view password, uint32_t iterations, uint64_t chunk,
                      const FixedRandom* fixed = nullptr);

// True only when the file's first 8 bytes are the magic.
Result<bool> is_encrypted_backup(const fs::path& path);

// An archive ready to read: `archive` is what to open as ZIP; when the file
// was decrypted, `temp` removes that private temporary file when the holder
// is done, on every path out.
struct OpenedBackup {
  fs::path archive;
  std::unique_ptr<ScopedRemove> temp;
};

struct OpenLimits {
  uint32_t max_iterations = kMaxReadIterations;
};

Result<OpenedBackup> open_backup(const fs::path& path, const std::optional<std::string>& password,
                                 const OpenLimits& limits = {});

// Decrypts an encrypted backup file into `out` (already created by the
// caller). Exposed for the fuzz target; open_backup is the normal entry.
Status decrypt_backup_to(const fs::path& path, std::string_view password, const fs::path& out,
                         const OpenLimits& limits = {});

// A new empty file in this user's private temporary folder (0700 folder,
// 0600 file, no link followed), named "zudoze-{tag}-{pid}-{nanoseconds}-…".
Result<fs::path> temp_backup_path(std::string_view tag);

}  // namespace zudoze::backup
