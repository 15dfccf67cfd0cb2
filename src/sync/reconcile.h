// The half of a run that works under the cross-device lock: plan again,
// carry the plan out (copies on the transfer pool, then deletions and
// conflicts one at a time), record tombstones, build the next base.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "sync/sync_store.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

class HeldLock;

// Workers for `transfers` copies: 1 for parallel 0, else min(max(n,1), parallel, 8).
uint64_t transfer_worker_count(uint64_t parallel, size_t transfers);

struct TransferDone {
  bool upload = false;
  std::string path;
  std::string hash;      // md5_hex of the bytes copied
  bool skipped = false;  // the target changed since the plan: left for the next run
};

struct PoolOutcome {
  std::vector<TransferDone> done;  // completion order
  std::optional<std::string> first_error;
};

// Runs the Upload/Download actions on their own worker threads and returns
// when every started worker has ended. A copy only replaces a target that
// still holds what the plan saw there (`local`/`remote` maps). Workers catch
// everything; a worker that cannot start records the first error.
PoolOutcome run_sync_workers(const std::vector<SyncAction>& transfers, SyncStore& local, SyncStore& remote,
                             const ListingMap& local_map, const ListingMap& remote_map, uint64_t parallel,
                             HeldLock* lock);

struct ReconcileInput {
  SyncStore* local = nullptr;
  SyncStore* remote = nullptr;
  BaseMap* base = nullptr;  // replaced by the next base on success
  std::string device_label;
  std::string install_id;
  const HoldSet* hold = nullptr;
  uint64_t parallel = 3;
  SyncClocks clocks;
  uint64_t* exec_ms = nullptr;
  bool confirm_mass_delete = false;
  // Receives why foreign locks were taken over before the five minutes.
  std::vector<std::string>* lock_takeovers = nullptr;
};

struct ReconcileResult {
  SyncReport report;
  uint64_t locks_seen = 0;
};

Result<ReconcileResult> reconcile(ReconcileInput& in);

}  // namespace zudoze::sync
