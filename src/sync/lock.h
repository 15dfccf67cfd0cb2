// The cross-device lock: one small text file ".zudoze-sync.lock" in the remote
// root that says which device carries out a plan against it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "common/result.h"
#include "sync/sync_store.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

struct LockInfo {
  std::string token;
  std::string device;
  std::string installId;
  uint64_t tsMs = 0;
};

// Locks whose newest time is this old or older are stale.
inline constexpr uint64_t kLockStaleMs = 300000;
// A run that holds the lock writes it again this often (its heartbeat), well
// before others may take it for stale.
inline constexpr uint64_t kLockRefreshMs = 20000;
// A lock that says it keeps a heartbeat and has not been written for this
// long is stale: its holder stopped (killed, or its machine went away). Six
// missed beats, so clocks that differ a little do not matter.
inline constexpr uint64_t kLockHeartbeatStaleMs = 120000;

// Who holds a lock, on a second line of its text that readers of the first
// line alone pass over: "holder\t{machine}\t{boot id}\t{pid}\t{heartbeat ms}".
// {machine} is a digest of this machine's id, never the id itself.
struct LockHolder {
  std::string machine;
  std::string boot;
  long pid = 0;
  uint64_t heartbeatMs = 0;
};
std::optional<LockHolder> parse_lock_holder(std::string_view text);
// The holder line of this process.
std::string lock_holder_line();
// This machine's digest as the holder line writes it ("" when unknown).
const std::string& this_machine_digest();
// Why the lock no longer counts, or none while it is live: five minutes
// without a write; a heartbeat that stopped; on this machine, a holder
// process that is gone or a machine that was restarted since.
std::optional<std::string> lock_stale_reason(const LockFile& lock, uint64_t now_ms);

std::optional<LockInfo> parse_lock(std::string_view text);
// "v2\t{token}\t{ms}\t{device}\t{install id}" (TAB, CR and LF in the device
// become spaces so the fields stay apart).
std::string format_lock(std::string_view token, uint64_t ts_ms, std::string_view device, std::string_view install_id);
bool lock_is_stale(const LockFile& lock, uint64_t now_ms);
bool lock_is_leftover(std::string_view install_id, std::string_view token, std::string_view text);
std::string lock_busy_message(const std::vector<LockFile>& locks, uint64_t now_ms);
void release_own_locks(SyncStore& remote, const std::vector<LockFile>& locks, std::string_view token);

inline bool is_busy_message(std::string_view text) { return text.substr(0, 25) == "Another device is syncing"; }

// A lock held by this run: taken by acquire, given back by release (also by
// the destructor on every way out). refresh() rewrites the lock text with a
// new time when kLockRefreshMs passed since the last write; it is safe to
// call from the transfer workers. While the lock is held a job of its own
// (on the current Env) calls refresh() every clocks.lock_check_ms, so a copy that takes longer
// than kLockStaleMs keeps the lock too.
class HeldLock {
 public:
  HeldLock(SyncStore& remote, SyncClocks clocks, std::string device, std::string install_id);
  ~HeldLock();
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

  // The lock phase: ends with the lock held (number of lock files of the
  // second listing) or with the busy / lost / write failure text.
  Result<uint64_t> acquire();
  void refresh();
  void release();
  bool held() const { return held_; }
  // Foreign locks taken over sooner than the five minutes, each with why
  // (for the diagnostics log).
  const std::vector<std::string>& takeovers() const { return takeovers_; }
  uint64_t held_since_ms() const { return held_since_; }

 private:
  SyncStore& remote_;
  SyncClocks clocks_;
  std::string device_;
  std::string install_id_;
  std::string token_;
  std::vector<std::string> takeovers_;
  bool held_ = false;
  uint64_t held_since_ = 0;
  std::mutex mu_;
  uint64_t last_write_mono_ = 0;
  std::mutex check_mu_;
  std::condition_variable_any check_cv_;
  bool check_stop_ = false;
  Job checker_;  // an Env job; ends on release or on the app's stop
};

}  // namespace zudoze::sync
