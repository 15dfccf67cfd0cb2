// The Drive sync: a usable access token (refreshed when it expires within a
// minute), the Drive folder found or created, then one run of the engine
// between the local folder and the Drive store.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "drive/drive_store.h"
#include "google/drive_api.h"
#include "platform/platform.h"
#include "sync/sync_types.h"

namespace zudoze::drive {

struct DriveSyncArgs {
  std::string module;
  std::string local_root;
  std::string drive_folder;
  std::string device;
  std::vector<std::string> hold;
  std::optional<uint64_t> parallel;
  // The user confirmed a run that deletes most of a side's notes.
  bool confirm_mass_delete = false;
};

// Test seams; null members mean the real ones.
struct DriveSyncHooks {
  Sleeper* sleep = nullptr;
  sync::SyncClocks clocks;
};

// The stored access token, refreshed first when needed.
Result<std::string> ensure_access_token(const platform::AppHandle& app);

// The identifier of the folder at `drive_folder` (names separated by "/",
// blanks trimmed, empty parts dropped), found or created from "root".
Result<std::string> prepare_drive_folder(const google::HttpClient& http, const std::string& access_token,
                                         const std::string& drive_folder, const google::GoogleConfig& config,
                                         Sleeper* sleep);

// The whole run on the calling thread. The base map and the run's registry
// key are the Drive folder's identifier, so two folders that share a name
// never share a base.
Result<sync::SyncReport> run_drive_sync(const platform::AppHandle& app, const DriveSyncArgs& args,
                                        const DriveSyncHooks& hooks = {});

// Emits "sync:started" now, runs on a thread of its own and ends with
// "sync:done" or "sync:error".
void start_drive_sync(const platform::AppHandle& app, DriveSyncArgs args, DriveSyncHooks hooks = {});
// Blocks until every run started by start_drive_sync has ended.
void wait_for_drive_sync_threads();

}  // namespace zudoze::drive
