// Starting and carrying out one sync run. A sync command (the folder sync of
// this folder, the Drive sync of src/drive) builds a SyncRequest and the local
// store, and hands start_sync_run a function that opens the remote store on
// the run's own thread; everything after that is shared.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "platform/platform.h"
#include "sync/sync_store.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

namespace fs = std::filesystem;

// What a sync command hands to its run (moved into the run's thread).
struct SyncRequest {
  std::string module;      // the page's name for the run, echoed in every event
  std::string local_root;  // the local folder as received; names the base map
  std::string remote_id;   // remoteRoot as received, or "drive:" + driveFolder
  std::string device;      // the device name as the page sent it
  std::vector<std::string> hold;
  std::optional<uint64_t> parallel;
  // The user confirmed a run that deletes most of a side's notes.
  bool confirm_mass_delete = false;
};

// Opens the remote side on the run's thread (a Drive store refreshes its
// token and resolves its folder here). An error ends the run with
// "sync:error" carrying the text unchanged; no diagnostics line is written.
using RemoteOpener = std::function<Result<std::unique_ptr<SyncStore>>()>;

// Emits "sync:started" {module} on the calling thread, then starts the run's
// own thread and returns at once. The thread calls `open_remote`, forms the
// device label, hold set and parallel count, calls run_sync and ends with
// exactly one "sync:done" {module, report} or "sync:error" {module, message}.
// It catches everything: no failure of a run ends the process. `clocks`
// members left null mean the system's clocks.
void start_sync_run(const platform::AppHandle& app, SyncRequest request, std::unique_ptr<SyncStore> local,
                    RemoteOpener open_remote, SyncClocks clocks = {});

// Blocks until every thread started by start_sync_run has ended.
void wait_for_sync_threads();

// The values a run forms from its request.
// "{device or 'device'} {unix seconds}".
std::string make_device_label(std::string_view device, WallClock& wall);
HoldSet make_hold_set(const std::vector<std::string>& hold);
// `parallel`, else 3; 0 stays 0.
uint64_t make_parallel_count(std::optional<uint64_t> parallel);
// A new id: unix nanoseconds in hex (>= 16 digits) + process counter in hex
// (>= 4 digits). Install ids and lock tokens.
std::string new_sync_id(WallClock& wall);

// Where a run keeps its state: `data_dir` + "sync/" (install id, diagnostics
// log, base maps).
struct RunEnv {
  fs::path data_dir;
  SyncClocks clocks;  // null members mean the system's clocks
};

// One whole run between two stores: registration, base map, fast paths,
// reconcile under the cross-device lock, diagnostics line, base map saved.
// A plan that refuse_mass_deletion refuses only runs with
// `confirm_mass_delete`. Called on a run's thread.
Result<SyncReport> run_sync(const RunEnv& env, const std::string& local_root, const std::string& remote_id,
                            SyncStore& local, SyncStore& remote, const std::string& device_label, const HoldSet& hold,
                            uint64_t parallel, bool confirm_mass_delete = false);

// The diagnostics log "sync/diag.log": at most 2000 lines, each the Unix
// milliseconds, a space and the text. None of these fails.
void append_sync_diag(const fs::path& data_dir, std::string_view text);
std::string read_sync_diag(const fs::path& data_dir);
void clear_sync_diag(const fs::path& data_dir);

}  // namespace zudoze::sync
