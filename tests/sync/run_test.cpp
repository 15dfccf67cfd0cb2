/*
 * Tests whole sync runs between a local and a shared folder on real temporary directories, under a
 * clock that moves only when told to. A typical test puts files on both sides, runs once so that a
 * base map is stored, changes something, runs again and checks the files, the report, the base and
 * the diagnostic lines. Failures and edits in the middle of a run come from hooks on the stores,
 * keyed by operation and path. The last tests call the helpers directly: labels, ids, worker
 * counts, the copy pool and the diagnostic log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include "common/fs.h"
#include "sync/lock.h"
#include "sync/plan.h"
#include "sync/reconcile.h"
#include "sync/sync_model.h"
#include "sync/sync_run.h"
#include "sync_test_util.h"
#include "support/folder_trash.h"

namespace zudoze::sync {
namespace {

namespace fs = std::filesystem;
using testing::get;
using testing::HookedStore;
using testing::put;
using testing::TempDir;

// Two folders, a data folder and fake time: one device's view of a sync.
struct Rig {
  // Must stay ahead of the paths below: members are initialized in declaration order, and their
  // initializers use it.
  TempDir tmp;
  model::FakeTime time;
  fs::path local_dir = tmp / "kb";
  fs::path remote_dir = tmp / "shared";
  fs::path data = tmp / "data";
  std::string device = "Laptop";
  HoldSet hold;
  uint64_t parallel = 3;

  // Does one sync as this device. A null store means a plain one without faults; a test passes its
  // own to inject errors or to act in the middle of the run. The clock steps one second first, so
  // successive runs differ in time and in the device label, which ends in whole seconds.
  Result<SyncReport> run(HookedStore* local = nullptr, HookedStore* remote = nullptr,
                         const std::string& data_sub = "") {
    HookedStore l(local_dir), r(remote_dir);
    RunEnv env{data_sub.empty() ? data : tmp / data_sub, time.clocks()};
    time.advance(1000);
    return run_sync(env, local_dir.string(), remote_dir.string(), local ? *local : l, remote ? *remote : r,
                    make_device_label(device, time), hold, parallel);
  }
  // Returns the log without the first word of each line, so tests can compare from "module=" on. A
  // line with no space is kept whole, because npos + 1 wraps to 0.
  std::vector<std::string> diag() {
    std::vector<std::string> lines;
    std::istringstream in(read_sync_diag(data));
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
    return lines;
  }
  // The file name is derived from both folder strings, so they must be spelled exactly as run()
  // passes them, or another pair's base is looked up.
  BaseMap base() { return load_base_map(data / "sync" / base_map_file_name(local_dir.string(), remote_dir.string())); }
};

// Searching backwards from position 0 can only match at the very start, so a later occurrence of
// the prefix does not count.
bool starts_with(const std::string& s, const std::string& p) { return s.rfind(p, 0) == 0; }

TEST(RunSync, FirstRunCopiesBothWaysThenNothingIsLeft) {
  Rig rig;
  put(rig.local_dir / "mine.md", "m");
  put(rig.remote_dir / "notes/theirs.md", "t");
  put(rig.local_dir / "same.md", "s");
  put(rig.remote_dir / "same.md", "s");
  auto r = rig.run();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().uploaded, 1u);
  EXPECT_EQ(r.value().downloaded, 1u);
  EXPECT_EQ(get(rig.remote_dir / "mine.md"), "m");
  EXPECT_EQ(get(rig.local_dir / "notes/theirs.md"), "t");
  // The note that was already equal on both sides is not copied, yet it enters the base: one up,
  // one down and one equal make three.
  EXPECT_EQ(rig.base().size(), 3u);
  EXPECT_FALSE(fs::exists(rig.remote_dir / ".zudoze-sync.lock"));
  // Nothing was deleted, so no tombstone file is created.
  EXPECT_FALSE(fs::exists(rig.remote_dir / ".zudoze-tombstones.json"));
  auto id = read_file(rig.data / "sync/install-id");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(id.value().size(), 20u);

  // With nothing changed, the second run reports fast=1 and no lock seen, and the base stays at
  // three entries.
  ASSERT_TRUE(rig.run().ok());
  auto lines = rig.diag();
  ASSERT_EQ(lines.size(), 2u);
  std::string mod = "module=" + rig.remote_dir.string();
  // The comparison stops at "took=" because the timings after it are not fixed.
  EXPECT_TRUE(starts_with(lines[0], mod + " base_before=0 base_after=3 up=1 down=1 delL=0 delR=0 conflict=0 warn=0 "
                                          "locks_seen=1 took="))
      << lines[0];
  EXPECT_NE(lines[0].find("ms list="), std::string::npos);
  EXPECT_NE(lines[0].find(" lock="), std::string::npos);
  EXPECT_TRUE(starts_with(lines[1], mod + " base_before=3 base_after=3 up=0 down=0 delL=0 delR=0 conflict=0 warn=0 "
                                          "locks_seen=0 fast=1 took="))
      << lines[1];
  // The id is made once and then reused; a second run must not replace it.
  EXPECT_EQ(read_file(rig.data / "sync/install-id").value(), id.value());
}

TEST(RunSync, ConflictKeepsBothVersionsOnBothSides) {
  // Both directions are tried, because the newer version has to win whichever side it is on.
  for (bool local_newer : {true, false}) {
    Rig rig;
    put(rig.local_dir / "n.md", "base");
    ASSERT_TRUE(rig.run().ok());
    put(rig.local_dir / "n.md", "local edit");
    put(rig.remote_dir / "n.md", "remote edit");
    auto older = local_newer ? rig.remote_dir / "n.md" : rig.local_dir / "n.md";
    // An hour's gap makes the order of the two edits certain, whatever the resolution of the file
    // system's timestamps.
    fs::last_write_time(older, fs::last_write_time(older) - std::chrono::hours(1));
    auto r = rig.run();
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value().conflicts, 1u);
    EXPECT_EQ(r.value().conflictFiles, std::vector<std::string>{"n.md"});
    std::string copy;
    // The copy's name carries the device label with its time, so it is found by its prefix. The
    // same name must then exist on both sides.
    for (auto& e : fs::directory_iterator(rig.local_dir))
      if (e.path().filename().string().rfind("n (conflict Laptop ", 0) == 0) copy = e.path().filename().string();
    ASSERT_FALSE(copy.empty());
    std::string newer = local_newer ? "local edit" : "remote edit";
    std::string old = local_newer ? "remote edit" : "local edit";
    for (auto& side : {rig.local_dir, rig.remote_dir}) {
      EXPECT_EQ(get(side / "n.md"), newer);
      EXPECT_EQ(get(side / copy), old);
    }
    EXPECT_NE(rig.diag().back().find("conflict_files=[n.md]"), std::string::npos);
  }
}

// The local edit is made the older one, so the run has to replace n.md locally, and that write
// fails. By then the local text must already be stored as a conflict copy; in the reverse order, a
// break between the two steps could lose it.
TEST(RunSync, ConflictCopyIsWrittenBeforeTheNoteIsReplaced) {
  Rig rig;
  put(rig.local_dir / "n.md", "base");
  ASSERT_TRUE(rig.run().ok());
  put(rig.local_dir / "n.md", "local edit");
  put(rig.remote_dir / "n.md", "remote edit");
  fs::last_write_time(rig.local_dir / "n.md", fs::last_write_time(rig.local_dir / "n.md") - std::chrono::hours(1));
  HookedStore local(rig.local_dir);
  // Keys have the form operation, colon, path; the value is the error that the run returns
  // unchanged.
  local.fail["write:n.md"] = "disk full";
  auto r = rig.run(&local);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "disk full");
  EXPECT_EQ(get(rig.local_dir / "n.md"), "local edit");
  int copies = 0;
  for (auto& e : fs::directory_iterator(rig.remote_dir))
    if (e.path().filename().string().rfind("n (conflict", 0) == 0) {
      ++copies;
      EXPECT_EQ(get(e.path()), "local edit");
    }
  EXPECT_EQ(copies, 1);
  // Without the fault, the next run completes the replacement that was interrupted.
  ASSERT_TRUE(rig.run().ok());
  EXPECT_EQ(get(rig.local_dir / "n.md"), "remote edit");
}

TEST(RunSync, DeletionsTravelAndLeaveTombstonesForNewDevices) {
  Rig rig;
  put(rig.local_dir / "gone.md", "old text");
  put(rig.local_dir / "keep.md", "k");
  ASSERT_TRUE(rig.run().ok());
  // The note is in the base and unchanged on the remote side, so its absence here counts as a
  // deletion to pass on, not as a new remote file to fetch.
  fs::remove(rig.local_dir / "gone.md");
  auto r = rig.run();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().deletedRemoteFiles, std::vector<std::string>{"gone.md"});
  EXPECT_FALSE(fs::exists(rig.remote_dir / "gone.md"));
  auto tombs = parse_tombstones(get(rig.remote_dir / ".zudoze-tombstones.json"));
  ASSERT_TRUE(tombs.ok());
  // The tombstone records the hash of the deleted text, which lets another device tell the deleted
  // version from a different one.
  EXPECT_EQ(tombs.value().at("gone.md").hash, md5_hex("old text"));
  EXPECT_NE(rig.diag().back().find("delR_files=[gone.md]"), std::string::npos);

  // A device that never synced holds an old copy: the tombstone deletes it.
  Rig other;
  // Shares the remote folder but has its own data folder, so it starts with an empty base and only
  // the tombstone can tell it about the deletion.
  other.remote_dir = rig.remote_dir;
  other.time.advance(0);
  put(other.local_dir / "gone.md", "old text");
  // The copy has to be older than the deletion; one saved after it would be kept, as the next test
  // shows.
  fs::last_write_time(other.local_dir / "gone.md", fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 3));
  auto r2 = other.run();
  ASSERT_TRUE(r2.ok()) << r2.error();
  EXPECT_EQ(r2.value().deletedLocal, 1u);
  EXPECT_FALSE(fs::exists(other.local_dir / "gone.md"));
  EXPECT_EQ(get(other.local_dir / "keep.md"), "k");
}

// Passing a deletion on keeps the time it was made: a copy saved after the
// deletion but before another device passed it on is newer, and is kept.
TEST(RunSync, ARelayedDeletionKeepsItsTime) {
  // Each device has its own clock, and all start at the same value. Counted from there, a deletes
  // at 2 s, c's note is dated 62 s, b relays at 3602 s and c runs at 7201 s. If b stamped the
  // tombstone with its own time, c's note would look older than the deletion and be removed.
  Rig a, b, c;
  b.remote_dir = c.remote_dir = a.remote_dir;
  b.device = "Desktop";
  c.device = "Tablet";
  put(a.local_dir / "n.md", "same text");
  put(a.local_dir / "keep.md", "k");
  ASSERT_TRUE(a.run().ok());
  // This gives b the note and a base entry for it, without which b would have no deletion to
  // relay.
  ASSERT_TRUE(b.run().ok());
  fs::remove(a.local_dir / "n.md");
  ASSERT_TRUE(a.run().ok());  // the deletion, at a's time

  // c saves the same text as a new note a minute after the deletion...
  put(c.local_dir / "n.md", "same text");
  // The file's time is taken from the fake clock, since it is compared with a tombstone stamped by
  // that clock, not by the real one.
  const auto saved =
      std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(a.time.unix_ms() + 60'000));
  fs::last_write_time(c.local_dir / "n.md", fs::file_time_type::clock::from_sys(saved));
  // ...and b passes the deletion on an hour after it.
  b.time.advance(3'600'000);
  auto relayed = b.run();
  ASSERT_TRUE(relayed.ok()) << relayed.error();
  EXPECT_EQ(relayed.value().deletedLocalFiles, std::vector<std::string>{"n.md"});

  c.time.advance(7'200'000);
  auto r = c.run();
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().uploaded, 1u);
  EXPECT_EQ(r.value().deletedLocal, 0u);
  EXPECT_EQ(get(a.remote_dir / "n.md"), "same text");
}

// Something outside the devices empties the shared folder and leaves a
// tombstone of a content no device knows. A device that still holds an older
// version must not send it up in the newest one's place, or the device that
// holds the newest would take the old text over it with no trace: the old
// copy goes up as a conflict copy, and the newest goes to the trash.
TEST(RunSync, AnOldCopyAfterTheSharedFolderIsEmptiedFromOutsideNeverReplacesTheNewest) {
  struct Case {
    const char* name;
    bool lose_base;
    std::string old_copy;
  } cases[] = {
      {"an unchanged old copy, the base lost", true, "v1"},
      {"an old copy edited since", false, "v1 edited"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    model::FakeTime time;
    ::zudoze::testing::FolderTrash trash(tmp / "trash");
    const fs::path shared = tmp / "shared";
    fs::create_directories(shared);
    // Device 1's folder does not exist yet; its first run fills it from the shared one.
    auto dev = [&](int d) { return tmp / ("dev" + std::to_string(d)); };
    auto run = [&](int d) {
      FolderStore local(dev(d).string()), remote(shared);
      local.trash_deletions(&trash);
      RunEnv env{tmp / ("data" + std::to_string(d)), time.clocks()};
      time.advance(1000);
      // Device 1 gets one trailing slash, so the two devices name the same shared folder by
      // different strings.
      return run_sync(env, dev(d).string(), shared.string() + std::string(d, '/'), local, remote,
                      make_device_label("dev" + std::to_string(d), time), {}, 1);
    };
    put(dev(0) / "a.md", "v1");
    put(dev(0) / "b.md", "stays");
    ASSERT_TRUE(run(0).ok());
    ASSERT_TRUE(run(1).ok());
    // Only device 0 syncs this edit, so device 1 still has v1 both in its folder and in its base.
    put(dev(0) / "a.md", "v2");
    ASSERT_TRUE(run(0).ok());
    ASSERT_EQ(get(shared / "a.md"), "v2");

    fs::remove(shared / "a.md");
    TombstoneMap forged;
    // The hash matches neither v1, v2 nor the edited copy, so no device can recognize its own
    // version in this tombstone.
    forged["a.md"] = Tombstone{"a.md", md5_hex("not a text any device saw"), "elsewhere", time.unix_ms()};
    put(shared / kTombstoneFileName, serialize_tombstones(forged));
    // Removing the folder drops device 1's base, so it can no longer tell that its v1 is an
    // unchanged old copy.
    if (c.lose_base) fs::remove_all(tmp / "data1" / "sync");
    put(dev(1) / "a.md", c.old_copy);

    // The device with the old copy goes first, which is the dangerous order: whatever it sends up
    // is what the holder of v2 meets next. The second round lets each device react to what the
    // other left.
    for (int d : {1, 0, 1, 0}) {
      auto r = run(d);
      ASSERT_TRUE(r.ok()) << r.error();
    }
    // Texts are collected by content, since the names in the trash and of the conflict copy are
    // not fixed. Dot files are skipped because they hold the sync's own data.
    std::set<std::string> kept;
    for (auto& [_, text] : trash.contents()) kept.insert(text);
    for (const fs::path& side : {dev(0), dev(1), shared})
      for (auto& e : fs::recursive_directory_iterator(side))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.') kept.insert(get(e.path()));
    EXPECT_TRUE(kept.count("v2")) << "the newest text is gone";
    EXPECT_TRUE(kept.count(c.old_copy));
    // get() gives "<missing>" when there is no such file: neither version may survive under the
    // original name.
    EXPECT_EQ(get(dev(0) / "a.md"), "<missing>");
    EXPECT_EQ(get(dev(1) / "a.md"), "<missing>");
    EXPECT_EQ(get(shared / "a.md"), "<missing>");
  }
}

TEST(RunSync, TombstonesThatCannotBeReadFailTheRun) {
  Rig rig;
  put(rig.local_dir / "a.md", "a");
  put(rig.local_dir / "b.md", "b");
  ASSERT_TRUE(rig.run().ok());
  put(rig.remote_dir / ".zudoze-tombstones.json", R"([{"path":"x","hash":"h","ts":1,"device":"D"}])");
  // A pending deletion gives the run a reason to add a tombstone. If the failed read passed for an
  // empty list, writing the new list would lose the entry for "x".
  fs::remove(rig.local_dir / "a.md");
  HookedStore remote(rig.remote_dir);
  remote.fail["read_optional:.zudoze-tombstones.json"] = "network down";
  auto r = rig.run(nullptr, &remote);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "network down");
  EXPECT_TRUE(fs::exists(rig.remote_dir / "a.md"));
  EXPECT_EQ(get(rig.remote_dir / ".zudoze-tombstones.json"), R"([{"path":"x","hash":"h","ts":1,"device":"D"}])");
  // The base was already loaded when the read failed, so the line still reports its two entries
  // before the error.
  EXPECT_TRUE(
      starts_with(rig.diag().back(), "module=" + rig.remote_dir.string() + " base_before=2 ERROR=network down"));
}

TEST(RunSync, AListingThatFailsEndsTheRunWithoutALine) {
  Rig rig;
  put(rig.local_dir / "a.md", "a");
  ASSERT_TRUE(rig.run().ok());
  HookedStore remote(rig.remote_dir);
  // A listing concerns no single path, so the key is the operation alone.
  remote.fail["list"] = "Permission denied (os error 13)";
  auto r = rig.run(nullptr, &remote);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Permission denied (os error 13)");
  // The one line is from the first run; this failure is only returned to the caller.
  EXPECT_EQ(rig.diag().size(), 1u);
  EXPECT_EQ(get(rig.local_dir / "a.md"), "a");
}

TEST(RunSync, AnEmptiedSideDeletesNothing) {
  Rig rig;
  put(rig.local_dir / "a.md", "a");
  put(rig.local_dir / "b.md", "b");
  ASSERT_TRUE(rig.run().ok());
  // The base knows two notes and the folder now shows none, as with a drive that is not mounted.
  // Taken literally, that would delete both notes from the shared folder, so the run must fail and
  // keep the base.
  fs::rename(rig.local_dir, rig.tmp / "unmounted");
  auto r = rig.run();
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("lists no files"), std::string::npos) << r.error();
  EXPECT_EQ(get(rig.remote_dir / "a.md"), "a");
  EXPECT_EQ(get(rig.remote_dir / "b.md"), "b");
  EXPECT_EQ(rig.base().size(), 2u);

  // The same on the remote side.
  fs::remove_all(rig.local_dir);
  // The path is cleared first so that the rename can put the two notes back; this time only the
  // remote side is missing.
  fs::rename(rig.tmp / "unmounted", rig.local_dir);
  fs::rename(rig.remote_dir, rig.tmp / "gone");
  ASSERT_FALSE(rig.run().ok());
  EXPECT_EQ(get(rig.local_dir / "a.md"), "a");
}

TEST(RunSync, ANoteSavedDuringTheRunIsNotOverwrittenLater) {
  Rig rig;
  put(rig.local_dir / "n.md", "v1");
  put(rig.local_dir / "other.md", "o1");
  ASSERT_TRUE(rig.run().ok());
  put(rig.local_dir / "other.md", "o2");
  HookedStore remote(rig.remote_dir);
  bool saved = false;
  // The save happens while another note is being uploaded, after the plan has been made. The flag
  // limits it to one time.
  remote.before = [&](const std::string& op, const std::string& path) {
    if (op == "write" && path == "other.md" && !saved) {
      saved = true;
      put(rig.local_dir / "n.md", "v2 saved while syncing");
    }
  };
  ASSERT_TRUE(rig.run(nullptr, &remote).ok());
  // The base must record the v1 that was synced, not the text now on disk. With v2 in the base,
  // the next run would see an unchanged local note and a differing remote one, and would fetch v1
  // over the new text.
  EXPECT_EQ(rig.base().at("n.md").hash, md5_hex("v1"));
  ASSERT_TRUE(rig.run().ok());
  EXPECT_EQ(get(rig.local_dir / "n.md"), "v2 saved while syncing");
  EXPECT_EQ(get(rig.remote_dir / "n.md"), "v2 saved while syncing");
}

TEST(RunSync, ADownloadLeavesANoteChangedSinceThePlanAlone) {
  Rig rig;
  put(rig.local_dir / "n.md", "v1");
  ASSERT_TRUE(rig.run().ok());
  put(rig.remote_dir / "n.md", "remote v2");
  HookedStore remote(rig.remote_dir);
  remote.before = [&](const std::string& op, const std::string& path) {
    // The edit lands while the download is reading the remote text, after the plan and before the
    // local write. The download must notice this and skip the note without failing the run.
    if (op == "read" && path == "n.md") put(rig.local_dir / "n.md", "local v2 typed meanwhile");
  };
  auto r = rig.run(nullptr, &remote);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().downloaded, 0u);
  EXPECT_EQ(get(rig.local_dir / "n.md"), "local v2 typed meanwhile");
  auto r2 = rig.run();
  ASSERT_TRUE(r2.ok());
  // The base still holds v1 and both sides have moved away from it, so the next run treats the
  // note as a conflict.
  EXPECT_EQ(r2.value().conflicts, 1u);
}

TEST(RunSync, AFailedCopyFailsTheRunAndKeepsTheBase) {
  Rig rig;
  put(rig.local_dir / "a.md", "a");
  ASSERT_TRUE(rig.run().ok());
  put(rig.local_dir / "a.md", "a2");
  put(rig.local_dir / "b.md", "b");
  HookedStore remote(rig.remote_dir);
  remote.fail["write:b.md"] = "no space left";
  auto r = rig.run(nullptr, &remote);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "no space left");
  // The base changes only after a complete run, whether or not a.md had already been copied when
  // b.md failed.
  EXPECT_EQ(rig.base().at("a.md").hash, md5_hex("a"));
  // The lock is released on failure too; otherwise the next run would find the folder locked.
  EXPECT_FALSE(fs::exists(rig.remote_dir / ".zudoze-sync.lock"));
  ASSERT_TRUE(rig.run().ok());
  EXPECT_EQ(get(rig.remote_dir / "b.md"), "b");
  EXPECT_EQ(get(rig.remote_dir / "a.md"), "a2");
}

TEST(RunSync, HeldNotesAreLeftAlone) {
  Rig rig;
  put(rig.local_dir / "open.md", "v1");
  ASSERT_TRUE(rig.run().ok());
  put(rig.local_dir / "open.md", "v2 being edited");
  rig.hold = {"open.md"};
  auto r = rig.run();
  ASSERT_TRUE(r.ok());
  // The held note is the only change, so the run takes the same fast path as when nothing differs.
  EXPECT_NE(rig.diag().back().find("fast=1"), std::string::npos);
  EXPECT_EQ(get(rig.remote_dir / "open.md"), "v1");
  // Because the base keeps v1, the edit still counts as a change once the hold is lifted, and it
  // is uploaded then.
  EXPECT_EQ(rig.base().at("open.md").hash, md5_hex("v1"));
  rig.hold.clear();
  ASSERT_EQ(rig.run().value().uploaded, 1u);
}

TEST(RunSync, ASecondRunOfTheSameSideIsRefused) {
  Rig rig;
  put(rig.local_dir / "a.md", "a");
  HookedStore local(rig.local_dir);
  std::optional<Result<SyncReport>> inner;
  // Starts a second run from inside the first one's listing, when the first is certain to be
  // active. It has another local folder but the same data and remote folders, and that is enough
  // to be refused. Testing `inner` keeps later listings from starting more.
  local.before = [&](const std::string& op, const std::string&) {
    if (op != "list" || inner) return;
    HookedStore other_local(rig.tmp / "elsewhere"), remote(rig.remote_dir);
    RunEnv env{rig.data, rig.time.clocks()};
    inner = run_sync(env, "/elsewhere", rig.remote_dir.string(), other_local, remote, "D 1", {}, 3);
  };
  ASSERT_TRUE(rig.run(&local).ok());
  ASSERT_TRUE(inner.has_value());
  ASSERT_FALSE(inner->ok());
  EXPECT_EQ(inner->error(), "This sync is already running on this device, so this run was skipped.");
  // The refused run writes its line while the outer one is still going, so it comes first in the
  // log.
  EXPECT_EQ(rig.diag().front(), "module=" + rig.remote_dir.string() +
                                    " SKIP=This sync is already running on this device, so this run was skipped.");
  ASSERT_TRUE(rig.run().ok());  // the registration ended with the run
}

TEST(RunSync, AnotherDevicesLockIsWaitedForOnce) {
  Rig rig;
  put(rig.local_dir / "a.md", "a");
  // The stamp lies a minute ahead of the clock, so the lock still counts as held after the step in
  // run() and the wait.
  put(rig.remote_dir / ".zudoze-sync.lock", format_lock("T", rig.time.unix_ms() + 60000, "Desk 1", "OTHER"));
  uint64_t before = rig.time.now_ms();
  auto r = rig.run();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Another device is syncing this folder (Desk 1). Try again in a moment.");
  // One second of this is the step in Rig::run, so the sync itself waited at least five. The
  // waiting is done on the fake clock and costs no real time.
  EXPECT_GE(rig.time.now_ms() - before, 6000u);
  ASSERT_EQ(rig.diag().size(), 1u);
  EXPECT_NE(rig.diag()[0].find("ERROR=Another device is syncing this folder (Desk 1)."), std::string::npos);
}

// Six uploads at a minute each take at least six minutes. A lock stamped only at the start would
// be that old by the end, so the run has to renew it along the way.
TEST(RunSync, ALongRunKeepsItsLockFresh) {
  Rig rig;
  rig.parallel = 1;  // the copies follow one another, a minute each
  for (int i = 0; i < 6; ++i) put(rig.local_dir / ("n" + std::to_string(i) + ".md"), std::to_string(i));
  HookedStore remote(rig.remote_dir);
  std::vector<uint64_t> stamps;
  remote.before = [&](const std::string& op, const std::string&) {
    if (op != "write") return;
    rig.time.advance(60 * 1000);  // each copy takes a minute
    // Reads the lock file directly from disk, as another device would find it, and not through the
    // hooked store.
    auto text = get(rig.remote_dir / ".zudoze-sync.lock");
    if (auto info = parse_lock(text)) stamps.push_back(info->tsMs);
  };
  ASSERT_TRUE(rig.run(nullptr, &remote).ok());
  ASSERT_FALSE(stamps.empty());
  // The last stamp seen must still be within the stale limit when the run ends, or another device
  // could take the folder over.
  EXPECT_LT(rig.time.unix_ms() - stamps.back(), kLockStaleMs);
}

TEST(RunSync, InstallIdIsTrimmedOrRemade) {
  Rig rig;
  fs::create_directories(rig.data / "sync");
  put(rig.data / "sync/install-id", "abc123\n");
  ASSERT_TRUE(rig.run().ok());
  // The line break is tolerated on reading, but the file itself is not rewritten.
  EXPECT_EQ(get(rig.data / "sync/install-id"), "abc123\n");
  // Once trimmed, nothing is left, so this counts as no id and a new one of 20 characters is made.
  put(rig.data / "sync/install-id", " \n\t");
  ASSERT_TRUE(rig.run().ok());
  EXPECT_EQ(get(rig.data / "sync/install-id").size(), 20u);
}

TEST(RunValues, DeviceLabelHoldSetParallelAndIds) {
  model::FakeTime time;  // 1900000000000 ms
  // The label is the name, a space and the time in whole seconds: 1900000000000 ms / 1000 =
  // 1900000000.
  EXPECT_EQ(make_device_label("Laptop", time), "Laptop 1900000000");
  EXPECT_EQ(make_device_label(" \t ", time), "device 1900000000");
  // A name that is not blank is used as given, so its trailing space and the separator make two
  // spaces.
  EXPECT_EQ(make_device_label(" Pad ", time), " Pad  1900000000");
  EXPECT_EQ(make_hold_set({"a.md", "b.md", "a.md"}), (HoldSet{"a.md", "b.md"}));
  EXPECT_EQ(make_parallel_count(std::nullopt), 3u);
  // Zero and large values pass through here unchanged; the limits are applied by
  // transfer_worker_count.
  EXPECT_EQ(make_parallel_count(0), 0u);
  EXPECT_EQ(make_parallel_count(20), 20u);
  std::string a = new_sync_id(time), b = new_sync_id(time);
  EXPECT_EQ(a.size(), 20u);
  EXPECT_EQ(a.substr(0, 16), "1a5e27eef13e0000");  // 1900000000000 ms in ns, hexadecimal
  // The clock has not moved between the two calls, so only the last four characters can tell the
  // ids apart.
  EXPECT_NE(a.substr(16), b.substr(16));
}

TEST(TransferPool, WorkerCountTable) {
  struct Case {
    uint64_t parallel;
    size_t transfers;
    uint64_t workers;
  } cases[] = {{0, 50, 1}, {20, 50, 8}, {3, 2, 2}, {3, 0, 1}, {1, 10, 1}, {8, 8, 8}};
  for (auto& c : cases) EXPECT_EQ(transfer_worker_count(c.parallel, c.transfers), c.workers);
}

TEST(TransferPool, FirstFailureStopsLaterCopies) {
  TempDir tmp;
  HookedStore local(tmp / "l"), remote(tmp / "r");
  std::vector<SyncAction> transfers;
  for (const char* p : {"a", "b", "c"}) {
    put(tmp / "l" / p, p);
    transfers.push_back({SyncAction::Kind::Upload, p, "", false});
  }
  local.fail["read:b"] = "gone";
  // A single worker makes the order certain: a is copied, b fails on reading, c is never started.
  // With more workers, c could already be under way.
  auto out = run_sync_workers(transfers, local, remote, {}, {}, 1, nullptr);
  ASSERT_TRUE(out.first_error);
  EXPECT_EQ(*out.first_error, "gone");
  ASSERT_EQ(out.done.size(), 1u);
  EXPECT_EQ(out.done[0].path, "a");
  EXPECT_FALSE(fs::exists(tmp / "r/c"));
}

TEST(DiagLog, KeepsTheLast2000LinesAndIsCleared) {
  TempDir tmp;
  fs::create_directories(tmp / "sync");
  put(tmp / "sync/diag.log", "1 old\r\n2 kept\r\n");
  // While the log is below its limit, appending leaves the existing text as it is, including its
  // "\r\n" line ends.
  append_sync_diag(tmp.path(), "three");
  std::string text = read_sync_diag(tmp.path());
  EXPECT_TRUE(starts_with(text, "1 old\r\n2 kept\r\n")) << text;
  // Three lines plus 1998 make 2001, one over the limit, so the oldest is dropped. That trim
  // rewrites the file, which is why "2 kept" now ends in a plain "\n".
  for (int i = 0; i < 1998; ++i) append_sync_diag(tmp.path(), "line " + std::to_string(i));
  text = read_sync_diag(tmp.path());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2000);
  EXPECT_EQ(text.find("old"), std::string::npos);
  EXPECT_TRUE(starts_with(text, "2 kept\n"));
  EXPECT_EQ(text.back(), '\n');

  // The byte 0xff cannot occur in UTF-8. Such a log reads as empty, and the next append starts it
  // afresh instead of adding to it.
  put(tmp / "sync/diag.log", "bad \xff");
  EXPECT_EQ(read_sync_diag(tmp.path()), "");
  append_sync_diag(tmp.path(), "fresh");
  text = read_sync_diag(tmp.path());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
  clear_sync_diag(tmp.path());
  // Clearing a log that is already cleared must do no harm.
  clear_sync_diag(tmp.path());
  EXPECT_EQ(read_sync_diag(tmp.path()), "");
}

}  // namespace
}  // namespace zudoze::sync
