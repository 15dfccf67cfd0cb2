// A randomised model of several devices syncing one shared side, reusable
// over any kind of store: a ModelBackend makes the stores (FolderBackend for
// folders; another store subclasses it and overrides open_remote and
// remote_id), run_model_scenario plays one seeded scenario and reports the
// first broken promise. ZUDOZE_SYNC_MODEL_SCENARIOS sets how many scenarios
// the tests play.
//
// Every store operation of a run is a turn of a deterministic scheduler, so
// runs of different devices and the users' edits interleave at random but
// reproducibly for a seed (apart from ties of the file system's times).
// Faults are injected into store operations: a failure, a crash (this and
// every later operation of the run fail, nothing is cleaned up), a torn write
// (a truncated "<path>.part" is left behind, then the crash), and a crash
// just before the base map is saved. Some runs hold a note, as the editor
// does with the open one.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <optional>
#include <vector>

#include "common/fs.h"
#include "support/folder_trash.h"
#include "sync/folder_store.h"
#include "sync/plan.h"
#include "sync/sync_run.h"
#include "support/temp_dir.h"

namespace zudoze::sync::model {

namespace fs = std::filesystem;

// What the model needs to know about one kind of shared side.
class ModelBackend {
 public:
  virtual ~ModelBackend() = default;
  // A new store over the shared side (one per run, and one for checks).
  virtual std::unique_ptr<SyncStore> open_remote() = 0;
  // The text that names the shared side for device `d`: every device is its
  // own process in reality, so each gets a different text for the same side
  // (the registry of running syncs is per process).
  virtual std::string remote_id(int device) = 0;
  // A new store over device `d`'s own folder, and that folder's path text.
  virtual std::unique_ptr<SyncStore> open_local(int device) = 0;
  virtual std::string local_root(int device) = 0;
  // Device `d`'s application-data folder (base maps, install id).
  virtual fs::path data_dir(int device) = 0;
  // Gives a note the user just saved on device `d` the model's time as its
  // modification time, so tombstone times and file times share one clock.
  // The default sets it on the file below local_root(d).
  virtual void set_mtime(int device, const std::string& path, uint64_t unix_ms) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(unix_ms / 1000);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(unix_ms % 1000) * 1000000;
    ::utimensat(AT_FDCWD, (fs::path(local_root(device)) / path).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  // The trash that the devices' folders delete into, as the app's own
  // deletes and a run's local deletions do (one for all devices).
  ::zudoze::testing::FolderTrash& trash() {
    std::call_once(trash_once_, [&] {
      trash_ = std::make_unique<::zudoze::testing::FolderTrash>(data_dir(0).parent_path() / "trash");
    });
    return *trash_;
  }
  // A store over a device folder that trashes what it deletes.
  std::unique_ptr<SyncStore> trashing_folder(int device) {
    auto store = std::make_unique<FolderStore>(local_root(device));
    store->trash_deletions(&trash());
    return store;
  }

 private:
  std::once_flag trash_once_;
  std::unique_ptr<::zudoze::testing::FolderTrash> trash_;
};

// Folders under one fresh temporary folder.
class FolderBackend : public ModelBackend {
 public:
  FolderBackend() {
    // Memory-backed when the system has it: the model flushes thousands of
    // small files, and flushing to a busy disk only slows the test down.
    root_ = zudoze::testing::make_temp_dir("zudoze-sync-model", zudoze::testing::TempPlace::Memory);
    fs::create_directories(root_ / "shared");
  }
  ~FolderBackend() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::unique_ptr<SyncStore> open_remote() override { return std::make_unique<FolderStore>(root_ / "shared"); }
  std::string remote_id(int d) override { return (root_ / "shared").string() + std::string(d, '/'); }
  std::unique_ptr<SyncStore> open_local(int d) override { return trashing_folder(d); }
  std::string local_root(int d) override { return (root_ / ("dev" + std::to_string(d))).string(); }
  fs::path data_dir(int d) override { return root_ / ("data" + std::to_string(d)); }

 private:
  fs::path root_;
};

// Baton passing: exactly one participant runs at a time; at every turn the
// holder hands the baton to a participant drawn from the seeded generator.
class Scheduler {
 public:
  explicit Scheduler(uint64_t seed) : rng_(seed) {}

  void enter(int p) {
    std::unique_lock<std::mutex> g(mu_);
    active_.insert(p);
    if (current_ < 0) current_ = p;
    cv_.notify_all();
    cv_.wait(g, [&] { return current_ == p; });
  }
  void yield(int p) {
    std::unique_lock<std::mutex> g(mu_);
    // Only a participant holding the baton hands it on. A run's other
    // threads (a listing on a thread of its own) wait for the run's turn:
    // handing the baton on from there would set two participants going.
    if (current_ == p) pick_locked();
    cv_.wait(g, [&] { return current_ == p; });
  }
  void leave(int p) {
    std::unique_lock<std::mutex> g(mu_);
    active_.erase(p);
    if (current_ == p) pick_locked();
  }
  void wait_registered(int p) {
    std::unique_lock<std::mutex> g(mu_);
    cv_.wait(g, [&] { return active_.count(p) > 0; });
  }
  bool only(int p) {
    std::lock_guard<std::mutex> g(mu_);
    return active_.size() == 1 && active_.count(p);
  }
  // Random numbers for whoever holds the baton.
  uint64_t next(uint64_t bound) {
    std::lock_guard<std::mutex> g(mu_);
    return bound == 0 ? 0 : rng_() % bound;
  }

 private:
  void pick_locked() {
    if (active_.empty()) {
      current_ = -1;
    } else {
      auto it = active_.begin();
      std::advance(it, static_cast<long>(rng_() % active_.size()));
      current_ = *it;
    }
    cv_.notify_all();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::set<int> active_;
  int current_ = -1;
  std::mt19937_64 rng_;
};

inline thread_local int current_participant = -1;

// Fake time shared by all devices: it moves only when a run sleeps.
class FakeTime : public WallClock, public MonotonicClock, public Sleeper {
 public:
  explicit FakeTime(Scheduler* sched = nullptr) : sched_(sched) {}
  uint64_t unix_ns() override { return wall_ms_.load() * 1000000ULL; }
  uint64_t now_ms() override { return mono_ms_.load(); }
  void sleep_ms(uint64_t ms) override {
    advance(ms);
    if (sched_ && current_participant >= 0) sched_->yield(current_participant);
  }
  void advance(uint64_t ms) {
    wall_ms_ += ms;
    mono_ms_ += ms;
  }
  // The lock is looked at between steps only: every store operation is a
  // turn of the scheduler, which a thread of its own would not take.
  SyncClocks clocks() { return SyncClocks{this, this, this, 0}; }

 private:
  Scheduler* sched_;
  std::atomic<uint64_t> wall_ms_{1900000000000ULL};
  std::atomic<uint64_t> mono_ms_{1000};
};

enum class FaultKind { None, Fail, Crash, Torn };

// One run's injected fault: operation number `at` of the run (counted over
// both stores) fails as `kind` says.
struct Fault {
  FaultKind kind = FaultKind::None;
  int at = 0;
  bool crashed = false;
  int ops = 0;
};

// A store whose every operation is a scheduler turn and may be a fault.
class ModelStore : public SyncStore {
 public:
  ModelStore(std::unique_ptr<SyncStore> inner, Scheduler* sched, int participant, std::shared_ptr<Fault> fault,
             std::shared_ptr<std::mutex> fault_mu)
      : inner_(std::move(inner)), sched_(sched), p_(participant), fault_(std::move(fault)), mu_(std::move(fault_mu)) {}

  Result<std::vector<StoreEntry>> list() override {
    if (auto f = turn(); !f.ok()) return err(f.error());
    return inner_->list();
  }
  Result<std::string> read(const std::string& path) override {
    if (auto f = turn(); !f.ok()) return err(f.error());
    return inner_->read(path);
  }
  Result<std::optional<std::string>> read_optional(const std::string& path) override {
    if (auto f = turn(); !f.ok()) return err(f.error());
    return inner_->read_optional(path);
  }
  Status write(const std::string& path, std::string_view bytes) override {
    if (auto f = turn(&path, bytes); !f.ok()) return f;
    return inner_->write(path, bytes);
  }
  Result<bool> write_if(const std::string& path, std::string_view bytes, const Expected& e) override {
    if (auto f = turn(&path, bytes); !f.ok()) return err(f.error());
    return inner_->write_if(path, bytes, e);
  }
  Status remove(const std::string& path) override {
    if (auto f = turn(); !f.ok()) return f;
    return inner_->remove(path);
  }
  Result<bool> remove_if(const std::string& path, const Expected& e) override {
    if (auto f = turn(); !f.ok()) return err(f.error());
    return inner_->remove_if(path, e);
  }
  Status flush() override {
    if (auto f = turn(); !f.ok()) return f;
    return inner_->flush();
  }
  RemoteChange remote_unchanged() override {
    if (!turn().ok()) return RemoteChange::Unknown;
    return inner_->remote_unchanged();
  }
  void save_change_token() override {
    if (turn().ok()) inner_->save_change_token();
  }
  Result<std::vector<LockFile>> list_locks() override {
    if (auto f = turn(); !f.ok()) return err(f.error());
    return inner_->list_locks();
  }
  Status write_lock(const std::string& text) override {
    if (auto f = turn(); !f.ok()) return f;
    return inner_->write_lock(text);
  }
  Status remove_lock(const std::string& id) override {
    if (auto f = turn(); !f.ok()) return f;
    return inner_->remove_lock(id);
  }

 private:
  Status turn(const std::string* path = nullptr, std::string_view bytes = {}) {
    if (sched_) sched_->yield(p_);
    std::lock_guard<std::mutex> g(*mu_);
    Fault& f = *fault_;
    if (f.crashed) return err("injected crash");
    int n = f.ops++;
    if (f.kind == FaultKind::None || n != f.at) return {};
    switch (f.kind) {
      case FaultKind::Fail:
        return err("injected failure");
      case FaultKind::Torn:
        if (path) (void)inner_->write(*path + ".part", bytes.substr(0, bytes.size() / 2));
        f.crashed = true;
        return err("injected crash");
      default:
        f.crashed = true;
        return err("injected crash");
    }
  }
  std::unique_ptr<SyncStore> inner_;
  Scheduler* sched_;
  int p_;
  std::shared_ptr<Fault> fault_;
  std::shared_ptr<std::mutex> mu_;
};

struct ScenarioOptions {
  int devices = 2;
  int steps = 40;
  int fault_percent = 30;
  bool concurrent = true;
  // Now and then something outside the devices empties the shared folder
  // and leaves tombstones of contents no device knows.
  bool outside_changes = false;
};

// Path text -> content of every note a store lists.
inline Result<std::map<std::string, std::string>> contents_of(SyncStore& s) {
  auto listed = s.list();
  if (!listed.ok()) return err(listed.error());
  std::map<std::string, std::string> out;
  for (auto& e : listed.value()) {
    auto r = s.read(e.path);
    if (!r.ok()) return err(r.error());
    out[e.path] = r.value();
  }
  return out;
}

// Plays one scenario; answers "" when every promise held, else what broke
// (with the seed, so the scenario can be played again).
inline std::string run_model_scenario(ModelBackend& backend, uint64_t seed, const ScenarioOptions& opt) {
  Scheduler sched(seed);
  FakeTime time(&sched);
  const std::vector<std::string> names = {"a.md", "b.md", "notes/c.md", "notes/deep/d.md", "e.txt", "notes/f.md"};
  // Versions gone by the users' will: `superseded` (replaced or deleted),
  // `overwritten` (replaced by a save; a deleted one is in the trash).
  std::set<std::string> saved, superseded, overwritten;
  std::map<std::string, std::string> restored;  // path -> a deleted text saved there again
  uint64_t version = 0;
  std::ostringstream log;
  auto fail_text = [&](const std::string& what) {
    return "seed " + std::to_string(seed) + " devices " + std::to_string(opt.devices) + ": " + what + "\n" + log.str();
  };

  struct Device {
    std::unique_ptr<std::thread> thread;
    std::atomic<bool> running{false};
  };
  std::vector<std::unique_ptr<Device>> devs;
  for (int d = 0; d < opt.devices; ++d) devs.push_back(std::make_unique<Device>());

  auto start_run = [&](int d, bool with_faults, bool scheduled) {
    int p = d + 1;
    auto fault = std::make_shared<Fault>();
    bool lose_base = false;
    if (with_faults && static_cast<int>(sched.next(100)) < opt.fault_percent) {
      uint64_t k = sched.next(4);
      if (k == 3) {
        lose_base = true;
      } else {
        fault->kind = k == 0 ? FaultKind::Fail : k == 1 ? FaultKind::Crash : FaultKind::Torn;
        fault->at = static_cast<int>(sched.next(40));
      }
    }
    // The note open in the editor is held: the run leaves it alone.
    HoldSet hold;
    if (sched.next(4) == 0) hold.insert(names[sched.next(names.size())]);
    log << "run d" << d << " fault " << static_cast<int>(fault->kind) << "@" << fault->at
        << (lose_base ? " lose-base" : "") << (hold.empty() ? "" : " hold " + *hold.begin()) << "\n";
    auto body = [&, d, p, fault, lose_base, scheduled, hold]() {
      current_participant = scheduled ? p : -1;
      Scheduler* s = scheduled ? &sched : nullptr;
      if (s) s->enter(p);
      auto mu = std::make_shared<std::mutex>();
      ModelStore local(backend.open_local(d), s, p, fault, mu);
      ModelStore remote(backend.open_remote(), s, p, fault, mu);
      fs::path data = backend.data_dir(d);
      std::map<fs::path, std::string> before;
      if (lose_base) {
        std::error_code ec;
        for (auto& f : fs::directory_iterator(data / "sync", ec))
          if (f.path().filename().string().rfind("base-", 0) == 0) before[f.path()] = read_file(f.path()).value();
      }
      RunEnv env{data, time.clocks()};
      std::string label = make_device_label("dev" + std::to_string(d), time);
      uint64_t parallel = scheduled ? 1 : 1 + seed % 4;
      auto r = run_sync(env, backend.local_root(d), backend.remote_id(d), local, remote, label, hold, parallel);
      if (!r.ok()) {
        log << "  d" << d << " failed: " << r.error() << "\n";
      } else {
        auto& rep = r.value();
        log << "  d" << d << " up=" << rep.uploaded << " down=" << rep.downloaded << " conflicts=" << rep.conflicts;
        for (auto& f : rep.deletedLocalFiles) log << " delL:" << f;
        for (auto& f : rep.deletedRemoteFiles) log << " delR:" << f;
        log << "\n";
      }
      if (lose_base) {
        // A crash after the run's work and before its base map reached disk.
        std::error_code ec;
        for (auto& f : fs::directory_iterator(data / "sync", ec))
          if (f.path().filename().string().rfind("base-", 0) == 0 && !before.count(f.path())) fs::remove(f.path(), ec);
        for (auto& [path, text] : before) {
          // The device forgets that it passed a deletion on: its deleted
          // copy of a restored text now looks deleted by its user, so the
          // restored text may rightly go.
          if (auto old = parse_base_map(text); old.ok())
            for (auto& [p, content] : restored)
              if (auto e = old.value().find(p); e != old.value().end() && e->second.hash == md5_hex(content))
                superseded.insert(content);
          (void)write_file_atomic(path, text);
        }
      }
      devs[d]->running = false;
      if (s) s->leave(p);
    };
    devs[d]->running = true;
    devs[d]->thread = std::make_unique<std::thread>(body);
    if (scheduled) sched.wait_registered(p);
  };
  auto join_idle = [&]() {
    for (auto& dv : devs)
      if (dv->thread && !dv->running) {
        dv->thread->join();
        dv->thread.reset();
      }
  };

  // A note whose deletion has reached the shared side but not yet every
  // device, and that device `d` never held: `d` may save the deleted text
  // again as a new note (restored from elsewhere). That copy is newer than
  // the deletion, so no relay of the deletion may take it. Only states where
  // that is the one right outcome are chosen: nobody runs, no device holds
  // the note changed or has deleted it unsynced.
  std::map<std::string, std::string> by_hash;  // every saved text by its hash
  auto restorable = [&](int d) -> std::optional<std::pair<std::string, std::string>> {
    for (auto& dv : devs)
      if (dv->running) return std::nullopt;
    auto remote = backend.open_remote();
    auto tomb_text = remote->read_optional(kTombstoneFileName);
    auto shared_now = contents_of(*remote);
    if (!tomb_text.ok() || !tomb_text.value() || !shared_now.ok()) return std::nullopt;
    auto tombs = parse_tombstones(*tomb_text.value());
    if (!tombs.ok()) return std::nullopt;
    for (const auto& [path, t] : tombs.value()) {
      auto text = by_hash.find(t.hash);
      if (shared_now.value().count(path) || text == by_hash.end()) continue;
      bool fits = true, relay_pending = false;
      for (int e = 0; e < opt.devices && fits; ++e) {
        auto local = backend.open_local(e);
        auto files = contents_of(*local);
        BaseMap base = load_base_map(backend.data_dir(e) / "sync" /
                                     base_map_file_name(backend.local_root(e), backend.remote_id(e)));
        if (!files.ok()) return std::nullopt;
        auto held = files.value().find(path);
        auto known = base.find(path);
        bool gone = held == files.value().end() && known == base.end();
        bool unchanged_copy = held != files.value().end() && held->second == text->second && known != base.end() &&
                              known->second.hash == t.hash;
        fits = e == d ? gone : gone || unchanged_copy;
        relay_pending = relay_pending || unchanged_copy;
      }
      if (fits && relay_pending) return std::make_pair(path, text->second);
    }
    return std::nullopt;
  };

  std::set<std::string> cleaned;  // paths the outside deleted without a tombstone
  auto outside_empties = [&]() {
    for (auto& dv : devs)
      if (dv->running) return;
    auto remote = backend.open_remote();
    auto files = contents_of(*remote);
    if (!files.ok() || files.value().empty()) return;
    // The forged tombstones join the ones the devices wrote.
    TombstoneMap forged;
    if (auto text = remote->read_optional(kTombstoneFileName); text.ok() && text.value())
      if (auto known = parse_tombstones(*text.value()); known.ok()) forged = std::move(known).value();
    for (auto& [path, content] : files.value()) {
      // Deleted, not overwritten: each such version must stay on a device
      // or reach a trash.
      superseded.insert(content);
      (void)remote->remove(path);
      forged[path] =
          Tombstone{path, md5_hex("forged " + path + std::to_string(++version)), "elsewhere", time.unix_ms()};
    }
    // Its tombstones cover what an earlier cleanup took, too, or the emptied
    // folder would rightly look like one that is not there.
    for (const auto& path : cleaned)
      if (!forged.count(path))
        forged[path] =
            Tombstone{path, md5_hex("forged " + path + std::to_string(++version)), "elsewhere", time.unix_ms()};
    cleaned.clear();
    (void)remote->write(kTombstoneFileName, serialize_tombstones(forged));
    log << "outside empties the shared folder\n";
  };
  // A cleanup deletes one note on the shared side and leaves no tombstone:
  // the devices that hold it may take a later note of that name for an edit
  // of theirs, and what they held must still reach a trash.
  auto outside_deletes_one = [&]() {
    for (auto& dv : devs)
      if (dv->running) return;
    auto remote = backend.open_remote();
    auto files = contents_of(*remote);
    // The last note gone without a tombstone looks like a folder that is not
    // there, which the runs rightly refuse to pass on.
    if (!files.ok() || files.value().size() < 2) return;
    auto it = files.value().begin();
    std::advance(it, static_cast<long>(sched.next(files.value().size())));
    superseded.insert(it->second);
    (void)remote->remove(it->first);
    cleaned.insert(it->first);
    log << "outside deletes " << it->first << "\n";
  };

  auto user_action = [&](int d) {
    auto store = backend.open_local(d);
    auto files = contents_of(*store);
    if (!files.ok()) return;
    std::vector<std::string> present;
    for (auto& [p, _] : files.value()) present.push_back(p);
    uint64_t kind = sched.next(10);
    auto supersede = [&](const std::string& path, bool overwrite = true) {
      auto it = files.value().find(path);
      if (it == files.value().end()) return;
      superseded.insert(it->second);
      if (overwrite) overwritten.insert(it->second);
    };
    if (kind < 6 || present.empty()) {  // save a note (new or existing)
      std::string path =
          (kind < 3 && !present.empty()) ? present[sched.next(present.size())] : names[sched.next(names.size())];
      std::string content = "version " + std::to_string(++version) + " on dev" + std::to_string(d) + "\n";
      if (kind == 0) {
        if (auto again = restorable(d)) {
          std::tie(path, content) = *again;
          superseded.erase(content);
          restored[path] = content;
          log << "d" << d << " restores the deleted text of " << path << "\n";
        }
      }
      supersede(path);
      saved.insert(content);
      by_hash[md5_hex(content)] = content;
      (void)store->write(path, content);
      backend.set_mtime(d, path, time.unix_ms());
      log << "d" << d << " save " << path << " v" << version << "\n";
    } else if (present.size() < 2) {
      // Emptying a whole folder is refused by the engine (it looks like an
      // unmounted disk), so the users of the model always keep one note.
      return;
    } else if (kind < 8) {  // delete
      std::string path = present[sched.next(present.size())];
      supersede(path, false);
      (void)store->remove(path);
      log << "d" << d << " delete " << path << "\n";
    } else {  // rename
      std::string from = present[sched.next(present.size())];
      std::string to = names[sched.next(names.size())];
      if (to == from) return;
      supersede(to);
      (void)store->write(to, files.value().at(from));
      backend.set_mtime(d, to, time.unix_ms());
      (void)store->remove(from);
      log << "d" << d << " rename " << from << " -> " << to << "\n";
    }
  };

  // Phase 1: users and runs interleaved, faults on.
  sched.enter(0);
  current_participant = 0;
  for (int step = 0; step < opt.steps; ++step) {
    sched.yield(0);
    join_idle();
    int d = static_cast<int>(sched.next(opt.devices));
    if (opt.outside_changes && sched.next(10) == 0)
      sched.next(2) == 0 ? outside_empties() : outside_deletes_one();
    else if (sched.next(2) == 0)
      user_action(d);
    else if (!devs[d]->running && !devs[d]->thread)
      start_run(d, true, opt.concurrent);
    if (!opt.concurrent) {
      for (auto& dv : devs)
        if (dv->thread) {
          dv->thread->join();
          dv->thread.reset();
        }
    }
  }
  while (!sched.only(0)) sched.yield(0);
  sched.leave(0);
  current_participant = -1;
  for (auto& dv : devs)
    if (dv->thread) {
      dv->thread->join();
      dv->thread.reset();
    }

  // Phase 2: settle. Leftover locks of crashed runs go stale; devices run one
  // after another without faults until a whole round changes nothing.
  time.advance(10 * 60 * 1000);
  std::string last_errors;
  for (int round = 0; round < 8; ++round) {
    bool changed = false;
    last_errors.clear();
    for (int d = 0; d < opt.devices; ++d) {
      auto local = backend.open_local(d);
      auto remote = backend.open_remote();
      RunEnv env{backend.data_dir(d), time.clocks()};
      std::string label = make_device_label("dev" + std::to_string(d), time);
      auto r = run_sync(env, backend.local_root(d), backend.remote_id(d), *local, *remote, label, {}, 2);
      time.advance(1000);
      log << "settle d" << d << (r.ok() ? "" : " failed: " + r.error());
      if (r.ok()) {
        auto& rep = r.value();
        log << " up=" << rep.uploaded << " down=" << rep.downloaded << " conflicts=" << rep.conflicts;
        for (auto& f : rep.deletedLocalFiles) log << " delL:" << f;
        for (auto& f : rep.deletedRemoteFiles) log << " delR:" << f;
      }
      log << "\n";
      if (!r.ok()) {
        last_errors += "d" + std::to_string(d) + ": " + r.error() + "\n";
        changed = true;
        continue;
      }
      auto& rep = r.value();
      if (rep.uploaded || rep.downloaded || rep.deletedLocal || rep.deletedRemote || rep.conflicts) changed = true;
    }
    if (!changed) break;
  }
  if (!last_errors.empty()) return fail_text("runs still fail after settling:\n" + last_errors);

  auto remote = backend.open_remote();
  auto shared = contents_of(*remote);
  if (!shared.ok()) return fail_text("shared side unreadable: " + shared.error());
  for (int d = 0; d < opt.devices; ++d) {
    auto local = backend.open_local(d);
    auto mine = contents_of(*local);
    if (!mine.ok()) return fail_text("device unreadable: " + mine.error());
    if (mine.value() != shared.value()) {
      std::string diff;
      for (auto& [p, c] : mine.value())
        if (!shared.value().count(p) || shared.value().at(p) != c) diff += " local:" + p;
      for (auto& [p, c] : shared.value())
        if (!mine.value().count(p)) diff += " remote:" + p;
      return fail_text("device " + std::to_string(d) + " differs from the shared side:" + diff);
    }
  }
  std::set<std::string> present;
  for (auto& [_, c] : shared.value()) present.insert(c);
  for (const auto& v : saved) {
    if (superseded.count(v) || present.count(v)) continue;
    std::string vv = v;
    if (!vv.empty() && vv.back() == '\n') vv.pop_back();
    return fail_text("a saved version was lost: " + vv);
  }
  // Nothing a user did not overwrite is gone for good: what the users or the
  // runs deleted is in the trash.
  std::set<std::string> kept = present;
  for (auto& [_, c] : backend.trash().contents()) kept.insert(c);
  for (int d = 0; d < opt.devices; ++d) {
    auto local = backend.open_local(d);
    if (auto mine = contents_of(*local); mine.ok())
      for (auto& [_, c] : mine.value()) kept.insert(c);
  }
  for (const auto& v : saved) {
    if (overwritten.count(v) || kept.count(v)) continue;
    std::string vv = v;
    if (!vv.empty() && vv.back() == '\n') vv.pop_back();
    return fail_text("a deleted version is neither in the trash nor on a side: " + vv);
  }
  return {};
}

// Scenario count: `normal`, or the number in ZUDOZE_SYNC_MODEL_SCENARIOS.
inline int model_scenario_count(int normal) {
  if (const char* env = std::getenv("ZUDOZE_SYNC_MODEL_SCENARIOS"); env && *env) return std::atoi(env);
  return normal;
}

}  // namespace zudoze::sync::model
