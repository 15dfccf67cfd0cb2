/*
 * Takes a sync from a stored Google token to a finished report. run_drive_sync gets a usable
 * access token, turns the folder path into a Drive folder id, builds a local and a remote store
 * and hands both to the sync engine; the first step that fails ends the run with its error.
 * start_drive_sync runs the same sequence as a background job, and all such jobs share one
 * counter, which wait_for_drive_sync_threads waits on.
 */
#include "drive/drive_sync.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/fs.h"
#include "platform/background_job.h"
#include "google/oauth.h"
#include "sync/folder_store.h"
#include "sync/sync_run.h"

namespace zudoze::drive {
namespace {

// In milliseconds. A token with 61 s left is used as it is; one with exactly 60 s or less is
// refreshed first.
constexpr uint64_t kRefreshMarginMs = 60'000;

platform::JobCount drive_runs;

// Blank input gives an empty string; otherwise inner blanks stay, so "  a b " becomes "a b" (b =
// 2, e = 4, three characters).
std::string trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

Result<std::string> ensure_access_token(const platform::AppHandle& app) {
  // A keyring that keeps the token's key locked says so; only a token that is
  // really gone or unreadable means the connection has to be made again.
  auto read = google::read_google_token(app);
  if (!read) return read.take_error();
  const auto& stored = *read;
  if (!stored || stored->refreshToken.empty()) return err(google::kExpiredConnection);
  // A clock before 1970 counts as 0. Cast directly, -1 would become 2^64-1, and adding the margin
  // would wrap to 59,999, so an expired token could pass as fresh.
  const int64_t now_signed = now_unix_ms();
  const uint64_t now = now_signed < 0 ? 0 : static_cast<uint64_t>(now_signed);
  if (now + kRefreshMarginMs < stored->expiresAtMs && !stored->accessToken.empty()) return stored->accessToken;

  const auto config = google::GoogleConfig::from(app.settings);
  google::TokenRequestFailure failure;
  auto fresh = google::google_token_request(config,
                                            {{"grant_type", "refresh_token"},
                                             {"refresh_token", stored->refreshToken},
                                             {"client_id", config.client_id},
                                             {"client_secret", config.client_secret}},
                                            &failure);
  if (!fresh) {
    // Judged by what the token endpoint answered, never by a number or word
    // that happens to stand in some other message.
    const bool revoked = failure.status >= 400 && failure.body.find("invalid_grant") != std::string::npos;
    if (revoked) {
      // The error code keeps a failed removal from throwing; the caller gets the
      // expired-connection error either way.
      if (auto path = google::google_token_path(app)) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
      }
    }
    if (revoked || failure.status == 401) return err(google::kExpiredConnection);
    return fresh.take_error();
  }
  // The refresh token is carried over, since saving only the new access token would leave nothing
  // to refresh with next time. A failed save fails the call, even though the new token is already
  // in hand.
  google::TokenSet next{stored->refreshToken, fresh->accessToken, fresh->expiresAtMs};
  if (auto st = google::save_google_token(app, next); !st) return st.take_error();
  return next.accessToken;
}

Result<std::string> prepare_drive_folder(const google::HttpClient& http, const std::string& access_token,
                                         const std::string& drive_folder, const google::GoogleConfig& config,
                                         Sleeper* sleep) {
  auto ctx = google::DriveContext::make(http, access_token, config, sleep);
  // Each part is found or created inside the folder before it, so " Notes //2024/" ensures "Notes"
  // under root, then "2024" in it, and returns the id of "2024". A failure midway leaves the
  // folders already created in place.
  std::string parent = "root";
  bool any = false;
  std::string_view rest = drive_folder;
  while (true) {
    auto slash = rest.find('/');
    std::string part = trim(rest.substr(0, slash));
    if (!part.empty()) {
      auto id = google::drive_ensure_folder(ctx, parent, part, true);
      if (!id) return id.take_error();
      parent = *id;
      any = true;
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  // Without this check, "" or " / " would return "root" and the sync would run against the whole
  // Drive.
  if (!any) return err("Drive folder path is empty");
  return parent;
}

Result<sync::SyncReport> run_drive_sync(const platform::AppHandle& app, const DriveSyncArgs& args,
                                        const DriveSyncHooks& hooks) {
  auto token = ensure_access_token(app);
  if (!token) return token.take_error();
  const auto config = google::GoogleConfig::from(app.settings);
  Sleeper* sleep = hooks.sleep ? hooks.sleep : &app.env();
  std::string folder_id;
  {
    // This client serves the folder look-up only and ends with the block; the store below has its
    // own.
    google::HttpClient http;
    auto id = prepare_drive_folder(http, *token, args.drive_folder, config, sleep);
    if (!id) return id.take_error();
    folder_id = *id;
  }
  // Hashes of unchanged notes are kept between runs, as for a shared folder.
  sync::FolderStore local(args.local_root, sync::folder_hash_cache_path(app.data_dir, args.local_root));
  local.trash_deletions(app.trash);
  DriveStore remote(DriveStore::Options{*token, folder_id, drive_changes_token_path(app.data_dir), config, sleep});

  sync::SyncClocks clocks = hooks.clocks;
  const sync::SyncClocks sys = sync::system_clocks();
  // Each clock is filled in separately, so a test can replace just one. This has to come before
  // the device label, which dereferences the wall clock.
  if (!clocks.wall) clocks.wall = sys.wall;
  if (!clocks.mono) clocks.mono = sys.mono;
  if (!clocks.sleeper) clocks.sleeper = sys.sleeper;
  const std::string label = sync::make_device_label(args.device, *clocks.wall);
  const sync::HoldSet hold = sync::make_hold_set(args.hold);
  const uint64_t parallel = sync::make_parallel_count(args.parallel);
  sync::RunEnv env{app.data_dir, clocks};
  return sync::run_sync(env, args.local_root, "drive:" + folder_id, local, remote, label, hold, parallel,
                        args.confirm_mass_delete);
}

void start_drive_sync(const platform::AppHandle& app, DriveSyncArgs args, DriveSyncHooks hooks) {
  // Copied before the call because the lambda moves args, and the order in which arguments are
  // evaluated is not fixed. The job owns its copies, but hooks.sleep is a bare pointer whose
  // target must outlive the run.
  const std::string module = args.module;
  platform::start_background_job(app.env(), app.events, drive_runs, "sync", "sync run", module,
                                 [app, args = std::move(args), hooks = std::move(hooks)]() -> Result<Json> {
                                   auto result = run_drive_sync(app, args, hooks);
                                   if (!result) return result.take_error();
                                   return Json(*result);
                                 });
}

void wait_for_drive_sync_threads() { drive_runs.wait_idle(); }

}  // namespace zudoze::drive
