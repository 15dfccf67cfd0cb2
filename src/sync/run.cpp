/*
 * Carries one sync between a local and a remote store from the duplicate-run check to the saved
 * base map. run_sync tries the cheap ways out first: if the remote reports no change, it compares
 * just the local listing with the base; failing that, it lists both sides and plans without the
 * cross-device lock. Work left outside held paths goes to reconcile, unless a mass-deletion check
 * refuses it. start_sync_run wraps all this in a background job that owns the stores. Runs in one
 * process share the set of running remote ids, an id counter and the diagnostics log.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

#include "common/env.h"
#include "common/fs.h"
#include "platform/background_job.h"
#include "sync/lock.h"
#include "common/text.h"
#include "sync/plan.h"
#include "sync/reconcile.h"
#include "sync/sync_run.h"

namespace zudoze::sync {

// Json(result.value()) in start_sync_run converts through this function, so these keys are what
// the finished job hands on.
void to_json(Json& j, const SyncReport& r) {
  j = Json::object();
  j["uploaded"] = r.uploaded;
  j["downloaded"] = r.downloaded;
  j["deletedLocal"] = r.deletedLocal;
  j["deletedRemote"] = r.deletedRemote;
  j["conflicts"] = r.conflicts;
  j["warnings"] = r.warnings;
  j["conflictFiles"] = r.conflictFiles;
  j["deletedLocalFiles"] = r.deletedLocalFiles;
  j["deletedRemoteFiles"] = r.deletedRemoteFiles;
}

namespace {

// Fills in just the clocks the caller left null, so one can be replaced while the others stay
// real. run_sync dereferences all three without checking and relies on this.
SyncClocks complete(SyncClocks c) {
  SyncClocks sys = system_clocks();
  if (!c.wall) c.wall = sys.wall;
  if (!c.mono) c.mono = sys.mono;
  if (!c.sleeper) c.sleeper = sys.sleeper;
  return c;
}

// Makes ids differ within the process even when two are made at the same nanosecond.
std::atomic<uint64_t> sync_sequence{0};

// Guards running_syncs, which background runs change from their own threads.
std::mutex registry_mu;
std::set<std::string> running_syncs;

// Frees the remote id on every way out of run_sync. Create it only after the insert succeeded: a
// guard in a refused run would erase the id of the run still in progress.
struct SyncRunGuard {
  std::string id;
  ~SyncRunGuard() {
    std::lock_guard<std::mutex> g(registry_mu);
    running_syncs.erase(id);
  }
};

// Held across the whole read, append and write of the log. Without it, two runs logging at once
// could each write back the old text plus their own line, and one line would be lost.
std::mutex diag_mu;

// Creates the folder if needed. Gives nullopt for an empty data folder or when creation fails,
// which the log functions treat as having no log.
std::optional<fs::path> sync_dir(const fs::path& data_dir) {
  if (data_dir.empty()) return std::nullopt;
  std::error_code ec;
  fs::path dir = data_dir / "sync";
  fs::create_directories(dir, ec);
  if (ec) return std::nullopt;
  return dir;
}

// Keeps log lines short: from a, b, c, d, e it gives "a, b, c, d", with no sign that more
// followed.
std::string join_names_preview(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size() && i < 4; ++i) {
    if (i) out += ", ";
    out += names[i];
  }
  return out;
}

// Returns the stored id, or makes and stores a new one when the file is missing, unreadable or
// blank. A failed write is ignored: the new id still serves this run, and the next call tries
// again.
std::string read_install_id(const fs::path& data_dir, WallClock& wall) {
  auto dir = sync_dir(data_dir);
  if (data_dir.empty()) return {};
  fs::path file = (dir ? *dir : data_dir / "sync") / "install-id";
  auto text = read_file(file);
  if (text.ok()) {
    std::string id(trim_white_space(text.value()));
    if (!id.empty()) return id;
  }
  std::string id = new_sync_id(wall);
  (void)write_file_atomic(file, id);
  return id;
}

platform::JobCount sync_runs;

}  // namespace

SyncClocks system_clocks() {
  Env& env = Env::process();
  return SyncClocks{&env, &env, &env};
}

// Sixteen hex digits of time, then at least four of sequence: 255 ns and sequence 1 give
// "00000000000000ff0001". Past 65535 the sequence just grows longer; two full 64-bit values take
// 32 digits, well within the buffer.
std::string new_sync_id(WallClock& wall) {
  uint64_t ns = wall.unix_ns();
  uint64_t seq = sync_sequence.fetch_add(1);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%016llx%04llx", static_cast<unsigned long long>(ns),
                static_cast<unsigned long long>(seq));
  return buf;
}

// A blank name becomes "device"; any other is kept untrimmed. The division drops the fraction, so
// "Laptop" at 1700000000500000000 ns gives "Laptop 1700000000".
std::string make_device_label(std::string_view device, WallClock& wall) {
  std::string label = trim_white_space(device).empty() ? std::string("device") : std::string(device);
  return label + " " + std::to_string(wall.unix_ns() / 1000000000ULL);
}

HoldSet make_hold_set(const std::vector<std::string>& hold) { return HoldSet(hold.begin(), hold.end()); }

// Only a missing value becomes 3. An explicit 0 is passed on, and transfer_worker_count turns it
// into one worker.
uint64_t make_parallel_count(std::optional<uint64_t> parallel) { return parallel ? *parallel : 3; }

// Rewrites the whole log with one more line, stamped in Unix milliseconds. Failures, exceptions
// included, are swallowed so that logging cannot fail a sync. Old text that cannot be read or is
// not valid UTF-8 is dropped and the log starts afresh.
void append_sync_diag(const fs::path& data_dir, std::string_view text) {
  try {
    auto dir = sync_dir(data_dir);
    if (!dir) return;
    fs::path file = *dir / "diag.log";
    std::lock_guard<std::mutex> g(diag_mu);
    std::string content;
    if (auto old = read_file(file); old.ok() && is_valid_utf8(old.value())) content = std::move(old).value();
    int64_t ms = now_unix_ms();
    content += std::to_string(ms < 0 ? 0 : ms) + " " + std::string(text) + "\n";
    // These views point into content, so content must not change until the kept lines have been
    // copied out. The final newline adds no empty line, because the loop ends once rest is empty.
    std::vector<std::string_view> lines;
    std::string_view rest = content;
    while (!rest.empty()) {
      size_t lf = rest.find('\n');
      std::string_view line = lf == std::string_view::npos ? rest : rest.substr(0, lf);
      if (!line.empty() && line.back() == '\r' && lf != std::string_view::npos) line.remove_suffix(1);
      lines.push_back(line);
      if (lf == std::string_view::npos) break;
      rest.remove_prefix(lf + 1);
    }
    // Keeps the newest 2000 lines: with 2001, copying starts at index 1 and the oldest line goes.
    if (lines.size() > 2000) {
      std::string kept;
      for (size_t i = lines.size() - 2000; i < lines.size(); ++i) kept.append(lines[i]).append("\n");
      content = std::move(kept);
    }
    (void)write_file_atomic(file, content);
  } catch (...) {
  }
}

// A missing, unreadable or non-UTF-8 log comes back as an empty string, so callers cannot tell
// these cases apart.
std::string read_sync_diag(const fs::path& data_dir) {
  auto dir = sync_dir(data_dir);
  if (!dir) return {};
  std::lock_guard<std::mutex> g(diag_mu);
  auto text = read_file(*dir / "diag.log");
  if (!text.ok() || !is_valid_utf8(text.value())) return {};
  return std::move(text).value();
}

void clear_sync_diag(const fs::path& data_dir) {
  auto dir = sync_dir(data_dir);
  if (!dir) return;
  std::lock_guard<std::mutex> g(diag_mu);
  std::error_code ec;
  fs::remove(*dir / "diag.log", ec);
}

// The base map file is named from local_root and remote_id together, but the running check uses
// remote_id alone. Two local folders therefore cannot sync with the same remote at once in this
// process. Both fast paths return a report whose counts are untouched and that carries only
// warnings.
Result<SyncReport> run_sync(const RunEnv& env_in, const std::string& local_root, const std::string& remote_id,
                            SyncStore& local, SyncStore& remote, const std::string& device_label, const HoldSet& hold,
                            uint64_t parallel, bool confirm_mass_delete) {
  SyncClocks clocks = complete(env_in.clocks);
  const fs::path& data_dir = env_in.data_dir;

  // 1. One run per remote side on this device.
  {
    std::lock_guard<std::mutex> g(registry_mu);
    if (!running_syncs.insert(remote_id).second) {
      std::string text = "This sync is already running on this device, so this run was skipped.";
      append_sync_diag(data_dir, "module=" + remote_id + " SKIP=" + text);
      return err(text);
    }
  }
  SyncRunGuard guard{remote_id};

  // 2-4. Base map and install id.
  if (data_dir.empty()) return err("The application-data folder is not known.");
  std::error_code ec;
  fs::create_directories(data_dir / "sync", ec);
  if (ec) return err(os_error_text(ec));
  fs::path base_path = data_dir / "sync" / base_map_file_name(local_root, remote_id);
  BaseMap base = load_base_map(base_path);
  // Taken now because a successful reconcile replaces base.
  size_t base_before = base.size();
  std::string install_id = read_install_id(data_dir, *clocks.wall);

  uint64_t took_start = clocks.mono->now_ms();
  auto took = [&]() { return clocks.mono->now_ms() - took_start; };
  std::string head = "module=" + remote_id + " base_before=" + std::to_string(base_before);

  // 5-6. Fast path 2: the remote store knows nothing changed on its side.
  if (remote.remote_unchanged() == RemoteChange::Unchanged) {
    auto listed = local.list();
    if (!listed.ok()) return err(listed.error());
    std::vector<std::string> warnings;
    ListingMap lmap = index_listing(std::move(listed).value(), "local", warnings);
    bool equal = true;
    // The loop proves that each unheld local file matches the base, but not that the base has
    // nothing more. The count settles that: with a, b and c in the base and only a and b on disk,
    // compared is 2 and base_unheld is 3, so a local deletion is noticed and the run goes on to
    // the full listing.
    size_t compared = 0;
    for (auto& [path, e] : lmap) {
      if (hold.count(path)) continue;
      auto b = base.find(path);
      if (b == base.end() || b->second.hash != e.hash) {
        equal = false;
        break;
      }
      ++compared;
    }
    if (equal) {
      size_t base_unheld = 0;
      for (auto& [path, _] : base)
        if (!hold.count(path)) ++base_unheld;
      equal = base_unheld == compared;
    }
    if (equal) {
      append_sync_diag(data_dir, head + " base_after=" + std::to_string(base_before) +
                                     " up=0 down=0 delL=0 delR=0 conflict=0 warn=" + std::to_string(warnings.size()) +
                                     " locks_seen=0 fast=2 took=" + std::to_string(took()) + "ms");
      SyncReport r;
      r.warnings = std::move(warnings);
      return r;
    }
  }

  // 7. Listing without the lock.
  uint64_t list_start = clocks.mono->now_ms();
  std::vector<std::string> warnings;
  // The two sides are listed at once: each mostly waits on its own disk or
  // network. A failure of the local side is still the one reported first.
  std::optional<decltype(local.list())> local_listing, remote_listing;
  // Each share fills its own optional, so they need no lock. Both are dereferenced straight after,
  // which relies on parallel returning only when both shares are done.
  Env::current().parallel(2, [&](size_t share) {
    if (share == 0)
      local_listing.emplace(local.list());
    else
      remote_listing.emplace(remote.list());
  });
  auto& llist = *local_listing;
  auto& rlist = *remote_listing;
  if (!llist.ok()) return err(llist.error());
  ListingMap lmap = index_listing(std::move(llist).value(), "local", warnings);
  if (!rlist.ok()) return err(rlist.error());
  ListingMap rmap = index_listing(std::move(rlist).value(), "remote", warnings);
  uint64_t list_ms = clocks.mono->now_ms() - list_start;

  // 8. Fast path 1: nothing to do outside held paths.
  std::vector<SyncAction> plan = plan_sync(lmap, rmap, base, device_label, {});
  // The plan covers held paths too. They are filtered out here, so a plan made up only of held
  // paths counts as nothing to do.
  std::vector<SyncAction> work;
  for (auto& a : plan)
    if (!hold.count(a.path)) work.push_back(a);
  if (work.empty()) {
    BaseMap next = build_base_map(lmap, base, hold);
    // The same map again needs no write (and no flush to the disk).
    if (next != base)
      if (auto s = save_base_map(base_path, next); !s.ok()) return err(s.error());
    // Follows the base save on purpose. A remote that reports no change lets a later run skip its
    // listing and trust the base, so the token must not get ahead of the base on disk.
    remote.save_change_token();
    append_sync_diag(data_dir, head + " base_after=" + std::to_string(next.size()) +
                                   " up=0 down=0 delL=0 delR=0 conflict=0 warn=" + std::to_string(warnings.size()) +
                                   " locks_seen=0 fast=1 took=" + std::to_string(took()) +
                                   "ms list=" + std::to_string(list_ms));
    SyncReport r;
    r.warnings = std::move(warnings);
    return r;
  }
  // Both checks see only the unheld work, and the first refusal wins. This happens before
  // reconcile, so a refused run has copied and deleted nothing.
  std::optional<std::string> refused;
  if (!confirm_mass_delete) refused = refuse_emptied_side(lmap, rmap, base, work, nullptr);
  if (!refused && !confirm_mass_delete) refused = refuse_mass_deletion(lmap, rmap, work);
  if (refused) {
    append_sync_diag(data_dir, head + " ERROR=" + *refused + " took=" + std::to_string(took()) + "ms");
    return err(*refused);
  }

  // 9. Full run under the cross-device lock, retried once after 6 s when
  // another device holds it.
  uint64_t exec_ms = 0;
  // Holds plain pointers to locals of this function, which outlive both reconcile calls. The plan
  // above is not passed on, as it was made without the lock and may be stale.
  ReconcileInput in;
  in.local = &local;
  in.remote = &remote;
  in.base = &base;
  in.device_label = device_label;
  in.install_id = install_id;
  in.hold = &hold;
  in.parallel = parallel;
  in.clocks = clocks;
  in.exec_ms = &exec_ms;
  in.confirm_mass_delete = confirm_mass_delete;
  std::vector<std::string> takeovers;
  in.lock_takeovers = &takeovers;
  auto result = reconcile(in);
  // Any other error is final at once, and a second busy answer is reported like any other failure.
  if (!result.ok() && is_busy_message(result.error())) {
    clocks.sleeper->sleep_ms(6000);
    result = reconcile(in);
  }

  // 10. Diagnostics line.
  uint64_t took_ms = took();
  // A lock whose holder is gone is taken over sooner; the log says whose and why.
  for (const auto& t : takeovers) head += " lock_takeover=[" + t + "]";
  if (!result.ok()) {
    append_sync_diag(data_dir, head + " ERROR=" + result.error() + " took=" + std::to_string(took_ms) + "ms");
    return err(result.error());
  }
  // Refers into result, so it must not be used after the report is moved out at the end.
  const SyncReport& rep = result.value().report;
  std::string line = head + " base_after=" + std::to_string(base.size()) + " up=" + std::to_string(rep.uploaded) +
                     " down=" + std::to_string(rep.downloaded) + " delL=" + std::to_string(rep.deletedLocal) +
                     " delR=" + std::to_string(rep.deletedRemote) + " conflict=" + std::to_string(rep.conflicts) +
                     " warn=" + std::to_string(rep.warnings.size()) +
                     " locks_seen=" + std::to_string(result.value().locks_seen);
  if (rep.conflicts > 0) line += " conflict_files=[" + join_names_preview(rep.conflictFiles) + "]";
  if (rep.deletedRemote > 0) line += " delR_files=[" + join_names_preview(rep.deletedRemoteFiles) + "]";
  if (rep.deletedLocal > 0) line += " delL_files=[" + join_names_preview(rep.deletedLocalFiles) + "]";
  if (!rep.warnings.empty()) line += " warn1=" + rep.warnings.front();
  // What remains after listing and execution, including the retry sleep: took 9000, list 1000 and
  // exec 1500 give lock 6500. The comparisons keep the unsigned subtractions from wrapping round
  // to huge values.
  uint64_t lock_ms = took_ms > list_ms ? took_ms - list_ms : 0;
  lock_ms = lock_ms > exec_ms ? lock_ms - exec_ms : 0;
  line += " took=" + std::to_string(took_ms) + "ms list=" + std::to_string(list_ms) +
          " lock=" + std::to_string(lock_ms) + " exec=" + std::to_string(exec_ms);
  append_sync_diag(data_dir, line);

  // 11. Save the agreed base, once what it records is on disk.
  Status local_flushed, remote_flushed;
  // If the base reached the disk before the files, a crash could leave it listing files that were
  // never stored, and the next plan could take them for deletions.
  Env::current().parallel(2, [&](size_t share) {
    if (share == 0)
      local_flushed = local.flush();
    else
      remote_flushed = remote.flush();
  });
  if (!local_flushed.ok()) return err(local_flushed.error());
  if (!remote_flushed.ok()) return err(remote_flushed.error());
  if (auto s = save_base_map(base_path, base); !s.ok()) return err(s.error());
  remote.save_change_token();
  return std::move(result).value().report;
}

void start_sync_run(const platform::AppHandle& app, SyncRequest request, std::unique_ptr<SyncStore> local,
                    RemoteOpener open_remote, SyncClocks clocks) {
  // Copied before request is moved into the lambda, after which its strings can no longer be
  // relied on.
  const std::string module = request.module;
  // The remote is opened inside the job, so a failure to open it becomes the job's result. The
  // clocks are plain pointers, so any passed in must outlive the job.
  auto body = [data_dir = app.data_dir, request = std::move(request), local = std::move(local),
               open_remote = std::move(open_remote), clocks]() mutable -> Result<Json> {
    auto remote = open_remote();
    if (!remote.ok()) return remote.take_error();
    SyncClocks c = complete(clocks);
    std::string label = make_device_label(request.device, *c.wall);
    HoldSet hold = make_hold_set(request.hold);
    uint64_t parallel = make_parallel_count(request.parallel);
    RunEnv env{data_dir, c};
    auto result = run_sync(env, request.local_root, request.remote_id, *local, *remote.value(), label, hold, parallel,
                           request.confirm_mass_delete);
    if (!result.ok()) return result.take_error();
    return Json(result.value());
  };
  // std::function needs a copyable callable; the run owns its stores alone.
  auto shared = std::make_shared<decltype(body)>(std::move(body));
  platform::start_background_job(app.env(), app.events, sync_runs, "sync", "sync run", module,
                                 [shared] { return (*shared)(); });
}

void wait_for_sync_threads() { sync_runs.wait_idle(); }

}  // namespace zudoze::sync
