#include "sync/reconcile.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "common/env.h"
#include "common/spread.h"
#include "sync/lock.h"
#include "sync/plan.h"

namespace zudoze::sync {

namespace {

Expected expect_listed(const ListingMap& map, const std::string& path) {
  auto it = map.find(path);
  if (it == map.end()) return Expected::absent();
  // A store that keeps no hash for a file (Drive without a checksum) cannot
  // be checked against the plan.
  if (it->second.hash.empty()) return Expected::anything();
  return Expected::content(it->second.hash);
}

// Copies `from_path` of one store to `to_path` of another (or the same) in
// pieces; `hash` receives md5_hex of the bytes copied.
Result<bool> copy_file(SyncStore& from, const std::string& from_path, SyncStore& to, const std::string& to_path,
                       const Expected& expect, std::string& hash) {
  auto source = from.open_chunks(from_path);
  if (!source.ok()) return err(source.error());
  return to.write_chunks_if(to_path, *source.value(), expect, hash);
}

// Stores what `from` holds under `path` as `copy_name` on this side, then
// sends that copy up, so both sides hold the same conflict copy before the
// path changes. Every copy moves in pieces, so a file of any size takes
// bounded memory. The hash of the copy, or nothing when the name was taken
// meanwhile or the content changed while it was copied (the path is then
// left as it is for the next run).
Result<std::optional<std::string>> copy_to_both_sides(SyncStore& from, const std::string& path, SyncStore& local,
                                                      SyncStore& remote, const std::string& copy_name) {
  std::string kept, kept_remote;
  auto here = copy_file(from, path, local, copy_name, Expected::absent(), kept);
  if (!here.ok()) return err(here.error());
  if (!here.value()) return std::optional<std::string>();
  auto there = copy_file(local, copy_name, remote, copy_name, Expected::absent(), kept_remote);
  if (!there.ok()) return err(there.error());
  if (!there.value() || kept_remote != kept) return std::optional<std::string>();
  return std::optional<std::string>(std::move(kept));
}

// Cuts the transfers (in path order) into runs of neighbours in one folder,
// of at most `longest`, as [begin, end) pairs.
std::vector<std::pair<size_t, size_t>> folder_runs(const std::vector<SyncAction>& transfers, size_t longest) {
  auto folder = [](const std::string& p) {
    size_t slash = p.rfind('/');
    return std::string_view(p).substr(0, slash == std::string::npos ? 0 : slash);
  };
  std::vector<std::pair<size_t, size_t>> runs;
  size_t start = 0;
  for (size_t i = 1; i <= transfers.size(); ++i) {
    if (i == transfers.size() || i - start >= longest || folder(transfers[i].path) != folder(transfers[start].path)) {
      runs.emplace_back(start, i);
      start = i;
    }
  }
  return runs;
}

}  // namespace

uint64_t transfer_worker_count(uint64_t parallel, size_t transfers) {
  if (parallel == 0) return 1;
  uint64_t n = std::max<uint64_t>(transfers, 1);
  return std::min<uint64_t>({n, parallel, 8});
}

PoolOutcome run_sync_workers(const std::vector<SyncAction>& transfers, SyncStore& local, SyncStore& remote,
                             const ListingMap& local_map, const ListingMap& remote_map, uint64_t parallel,
                             HeldLock* lock) {
  std::atomic<size_t> next{0};
  std::mutex error_mu, results_mu;
  PoolOutcome out;

  auto record_error = [&](std::string text) {
    std::lock_guard<std::mutex> g(error_mu);
    if (!out.first_error) out.first_error = std::move(text);
  };
  uint64_t count = transfer_worker_count(parallel, transfers.size());
  const std::vector<std::pair<size_t, size_t>> runs =
      folder_runs(transfers, std::clamp<size_t>(transfers.size() / (count * 4), 1, 256));
  auto worker = [&](size_t) {
    size_t mine = 0, mine_end = 0;
    try {
      while (true) {
        {
          std::lock_guard<std::mutex> g(error_mu);
          if (out.first_error) return;
        }
        // Each worker takes a run of one folder's paths at a time, so the
        // workers write into different folders instead of queueing on one
        // folder's lock; the runs stay short enough to end together.
        if (mine == mine_end) {
          size_t g = next.fetch_add(1);
          if (g >= runs.size()) return;
          mine = runs[g].first;
          mine_end = runs[g].second;
        }
        size_t i = mine++;
        const SyncAction& a = transfers[i];
        bool up = a.kind == SyncAction::Kind::Upload;
        if (!up && a.kind != SyncAction::Kind::Download) {
          record_error("transfer group only holds Upload/Download");
          return;
        }
        SyncStore& from = up ? local : remote;
        SyncStore& to = up ? remote : local;
        std::string hash;
        auto wrote = copy_file(from, a.path, to, a.path, expect_listed(up ? remote_map : local_map, a.path), hash);
        if (!wrote.ok()) {
          record_error(wrote.error());
          return;
        }
        TransferDone d{up, a.path, std::move(hash), !wrote.value()};
        {
          std::lock_guard<std::mutex> g(results_mu);
          out.done.push_back(std::move(d));
        }
        if (lock) lock->refresh();
      }
    } catch (const std::exception& e) {
      record_error(std::string("sync transfer failed: ") + e.what());
    } catch (...) {
      record_error("sync transfer failed");
    }
  };

  // Where the system gives fewer threads, the ones running take every run.
  run_spread(count, worker);
  return out;
}

Result<ReconcileResult> reconcile(ReconcileInput& in) {
  SyncStore& local = *in.local;
  SyncStore& remote = *in.remote;
  HeldLock lock(remote, in.clocks, in.device_label, in.install_id);
  // The local side is listed while the lock is taken (most of that is the
  // wait for other devices' locks to show): the lock guards the shared side
  // only, and every local write still checks what it replaces. The remote
  // side is listed once the lock is held.
  std::optional<decltype(local.list())> local_listing, remote_listing;
  std::optional<decltype(lock.acquire())> taken;
  Env::current().parallel(2, [&](size_t share) {
    if (share == 1) {
      local_listing.emplace(local.list());
    } else {
      taken.emplace(lock.acquire());
      if (taken->ok()) remote_listing.emplace(remote.list());
    }
  });
  auto& seen = *taken;
  if (in.lock_takeovers)
    in.lock_takeovers->insert(in.lock_takeovers->end(), lock.takeovers().begin(), lock.takeovers().end());
  if (!seen.ok()) return err(seen.error());

  // Execution time and release on every way out from here.
  struct Finish {
    HeldLock& lock;
    SyncClocks clocks;
    uint64_t* exec;
    ~Finish() {
      if (exec) {
        uint64_t now = clocks.mono->now_ms();
        *exec = now > lock.held_since_ms() ? now - lock.held_since_ms() : 0;
      }
      lock.release();
    }
  } finish{lock, in.clocks, in.exec_ms};

  ReconcileResult res;
  res.locks_seen = seen.value();
  SyncReport& rep = res.report;

  auto& remote_list = *remote_listing;
  // A failure of the local side is still the one reported first.
  auto& local_list = *local_listing;
  if (!local_list.ok()) return err(local_list.error());
  ListingMap lmap = index_listing(std::move(local_list).value(), "local", rep.warnings);
  if (!remote_list.ok()) return err(remote_list.error());
  ListingMap rmap = index_listing(std::move(remote_list).value(), "remote", rep.warnings);

  // Only a missing file means "no tombstones": after any other read failure
  // a write would replace the other devices' tombstones with ours alone.
  TombstoneMap tombs;
  auto tomb_text = remote.read_optional(kTombstoneFileName);
  if (!tomb_text.ok()) return err(tomb_text.error());
  if (tomb_text.value()) {
    auto parsed = parse_tombstones(*tomb_text.value());
    if (parsed.ok()) tombs = std::move(parsed).value();
  }
  bool tombs_changed = false;

  std::vector<SyncAction> plan = plan_sync(lmap, rmap, *in.base, in.device_label, tombs);
  std::vector<SyncAction> transfers, steps;
  std::set<std::string> planned;
  for (auto& a : plan) {
    if (in.hold->count(a.path)) continue;
    planned.insert(a.path);
    if (a.kind == SyncAction::Kind::Upload || a.kind == SyncAction::Kind::Download)
      transfers.push_back(a);
    else
      steps.push_back(a);
  }
  {
    std::vector<SyncAction> kept = transfers;
    kept.insert(kept.end(), steps.begin(), steps.end());
    // Both stops ask first; once the user has confirmed, an emptied side is
    // what they want to reach the other devices too.
    if (!in.confirm_mass_delete) {
      if (auto refused = refuse_emptied_side(lmap, rmap, *in.base, kept, &tombs)) return err(*refused);
      if (auto refused = refuse_mass_deletion(lmap, rmap, kept)) return err(*refused);
    }
  }

  BaseMap agreed;
  std::set<std::string> removed;

  PoolOutcome pool = run_sync_workers(transfers, local, remote, lmap, rmap, in.parallel, &lock);
  for (auto& d : pool.done) {
    if (d.skipped) continue;
    (d.upload ? rep.uploaded : rep.downloaded) += 1;
    if (tombs.erase(d.path)) tombs_changed = true;
    agreed[d.path] = BaseEntry{d.hash, 0};
  }
  if (pool.first_error) return err(*pool.first_error);

  for (const auto& a : steps) {
    lock.refresh();
    switch (a.kind) {
      case SyncAction::Kind::DeleteLocal:
      case SyncAction::Kind::DeleteRemote: {
        bool is_local = a.kind == SyncAction::Kind::DeleteLocal;
        const ListingMap& side = is_local ? lmap : rmap;
        SyncStore& store = is_local ? local : remote;
        auto gone = store.remove_if(a.path, expect_listed(side, a.path));
        if (!gone.ok()) return err(gone.error());
        if (!gone.value()) break;  // changed since the plan: the next run decides again
        auto entry = side.find(a.path);
        std::string hash = entry == side.end() ? std::string() : entry->second.hash;
        // Passing on a deletion that is already recorded keeps its time: the
        // note was deleted then, and a copy saved since is newer than that.
        auto known = tombs.find(a.path);
        if (known == tombs.end() || known->second.hash != hash)
          tombs[a.path] = Tombstone{a.path, hash, in.device_label, in.clocks.wall->unix_ms()};
        tombs_changed = true;
        removed.insert(a.path);
        if (is_local) {
          rep.deletedLocal += 1;
          rep.deletedLocalFiles.push_back(a.path);
        } else {
          rep.deletedRemote += 1;
          rep.deletedRemoteFiles.push_back(a.path);
        }
        break;
      }
      case SyncAction::Kind::Conflict: {
        SyncStore& newer = a.localNewer ? local : remote;
        SyncStore& older = a.localNewer ? remote : local;
        auto newer_hash = newer.content_hash(a.path);
        if (!newer_hash.ok()) return err(newer_hash.error());
        auto older_hash = older.content_hash(a.path);
        if (!older_hash.ok()) return err(older_hash.error());
        if (newer_hash.value() == older_hash.value()) {
          agreed[a.path] = BaseEntry{newer_hash.value(), 0};
          break;
        }
        // The older content is stored under the copy name on both sides
        // before anything replaces it under the path.
        auto copied = copy_to_both_sides(older, a.path, local, remote, a.copyName);
        if (!copied.ok()) return err(copied.error());
        if (!copied.value()) break;
        const std::string kept = *copied.value();
        agreed[a.copyName] = BaseEntry{kept, 0};
        std::string written;
        auto w = copy_file(newer, a.path, older, a.path, Expected::content(kept), written);
        if (!w.ok()) return err(w.error());
        if (!w.value()) break;
        agreed[a.path] = BaseEntry{written, 0};
        rep.conflicts += 1;
        if (tombs.erase(a.path)) tombs_changed = true;
        rep.conflictFiles.push_back(a.path);
        break;
      }
      case SyncAction::Kind::SetAside: {
        // The path is let go only once both sides hold the copy and the
        // path still holds what was copied.
        auto copied = copy_to_both_sides(local, a.path, local, remote, a.copyName);
        if (!copied.ok()) return err(copied.error());
        if (!copied.value()) break;
        const std::string kept = *copied.value();
        agreed[a.copyName] = BaseEntry{kept, 0};
        auto gone = local.remove_if(a.path, Expected::content(kept));
        if (!gone.ok()) return err(gone.error());
        if (!gone.value()) break;
        removed.insert(a.path);
        rep.conflicts += 1;
        rep.conflictFiles.push_back(a.path);
        break;
      }
      default:
        break;
    }
  }

  if (tombs_changed) {
    prune_tombstones(tombs, in.clocks.wall->unix_ms());
    if (auto w = remote.write(kTombstoneFileName, serialize_tombstones(tombs)); !w.ok()) return err(w.error());
  }

  // The next base takes the local times of what both sides now agree on;
  // every other path keeps what the listings above showed, so only those
  // paths are looked at again.
  std::vector<std::string> agreed_paths;
  agreed_paths.reserve(agreed.size());
  for (auto& [path, _] : agreed) agreed_paths.push_back(path);
  auto after = local.list_paths(agreed_paths);
  if (!after.ok()) return err(after.error());
  ListingMap local_after;
  for (auto& e : after.value()) {
    std::string key = e.path;
    local_after[key] = std::move(e);
  }
  *in.base = agreed_base_map(lmap, rmap, *in.base, *in.hold, planned, agreed, removed, local_after);
  return res;
}

}  // namespace zudoze::sync
