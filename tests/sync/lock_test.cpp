#include "sync/lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "common/env.h"
#include "common/process.h"

#include "sync/sync_model.h"
#include "sync_test_util.h"

namespace zudoze::sync {
namespace {

using testing::TempDir;

TEST(LockParse, Table) {
  struct Case {
    const char* text;
    bool parses;
    const char* token;
    uint64_t ts;
    const char* device;
    const char* install;
  } cases[] = {
      {"", false, "", 0, "", ""},
      {"v2\ttok\t123\tLaptop 5\tinst", true, "tok", 123, "Laptop 5", "inst"},
      {"v2\ttok\t+123\tD\tin\tst", true, "tok", 123, "D", "in\tst"},
      {"v2\ttok\t123", true, "tok", 123, "", ""},
      {"v2\t\t7\t\t", true, "", 7, "", ""},
      {"v2\ttok\tabc\tD\tI", false, "", 0, "", ""},
      {"v2\ttok\t-1\tD\tI", false, "", 0, "", ""},
      {"v2\ttok\t+\tD\tI", false, "", 0, "", ""},
      {"v2\ttok\t18446744073709551616\tD\tI", false, "", 0, "", ""},
      {"v2\ttok", false, "", 0, "", ""},
      {"v2\ttok\t9\tD\tI\r\nsecond line", true, "tok", 9, "D", "I"},
      {"My Laptop 1700000000000", true, "", 1700000000000, "My Laptop", ""},
      {"1700000000000", true, "", 1700000000000, "", ""},
      {"  Phone\t42  ", true, "", 42, "Phone", ""},
      {"1700000000000 Laptop", false, "", 0, "", ""},
      {"\r\nD 5", false, "", 0, "", ""},
  };
  for (const auto& c : cases) {
    auto info = parse_lock(c.text);
    ASSERT_EQ(info.has_value(), c.parses) << c.text;
    if (!info) continue;
    EXPECT_EQ(info->token, c.token) << c.text;
    EXPECT_EQ(info->tsMs, c.ts) << c.text;
    EXPECT_EQ(info->device, c.device) << c.text;
    EXPECT_EQ(info->installId, c.install) << c.text;
  }
}

TEST(LockFormat, KeepsFieldsApart) {
  EXPECT_EQ(format_lock("t", 5, "Lap\ttop 1", "i"), "v2\tt\t5\tLap top 1\ti");
  auto info = parse_lock(format_lock("t", 5, "Laptop 1", "i"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->device, "Laptop 1");
}

TEST(LockStale, Table) {
  const uint64_t now = 10000000;
  struct Case {
    const char* name;
    std::string text;
    uint64_t modified;
    bool stale;
  } cases[] = {
      {"fresh", "v2\tt\t" + std::to_string(now) + "\tD\tI", 0, false},
      {"just_live", "v2\tt\t" + std::to_string(now - 299999) + "\tD\tI", 0, false},
      {"just_stale", "v2\tt\t" + std::to_string(now - 300000) + "\tD\tI", 0, true},
      {"future", "v2\tt\t" + std::to_string(now + 1000000) + "\tD\tI", 0, false},
      {"old_text_recent_file", "v2\tt\t1\tD\tI", now - 10, false},
      {"unparsable_on_folder", "garbage here", 0, true},
      {"unparsable_recent_file", "garbage here", now - 1000, false},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_is_stale(LockFile{"id", c.text, c.modified}, now), c.stale) << c.name;
}

// A pid no process has any more: a child that has ended and been reaped.
long ended_pid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Locks that say who holds them: a holder on this machine whose process is
// gone, or whose machine restarted, no longer counts at once; one elsewhere
// whose heartbeat stopped counts for two minutes rather than five.
TEST(LockStale, HolderAndHeartbeat) {
  const uint64_t now = 10000000;
  const std::string here = this_machine_digest(), boot = current_boot_id();
  ASSERT_FALSE(here.empty()) << "this machine has no id to compare";
  auto text = [&](uint64_t age, const std::string& machine, const std::string& b, long pid, uint64_t beat) {
    return format_lock("t", now - age, "Desk", "I") + "\nholder\t" + machine + "\t" + b + "\t" + std::to_string(pid) +
           "\t" + std::to_string(beat);
  };
  const long gone = ended_pid(), alive = ::getpid();
  struct Case {
    const char* name;
    std::string text;
    bool stale;
  } cases[] = {
      {"elsewhere, beating", text(kLockHeartbeatStaleMs - 1, "elsewhere", "b", 5, kLockRefreshMs), false},
      {"elsewhere, beat stopped", text(kLockHeartbeatStaleMs, "elsewhere", "b", 5, kLockRefreshMs), true},
      {"elsewhere, no beat promised", text(kLockHeartbeatStaleMs, "elsewhere", "b", 5, 0), false},
      {"elsewhere, a slow beat", text(kLockHeartbeatStaleMs, "elsewhere", "b", 5, kLockStaleMs), false},
      {"elsewhere, its process unknown here", text(0, "elsewhere", boot, gone, kLockRefreshMs), false},
      {"here, process running", text(0, here, boot, alive, kLockRefreshMs), false},
      {"here, process gone", text(0, here, boot, gone, kLockRefreshMs), true},
      {"here, machine restarted", text(0, here, "another boot", alive, kLockRefreshMs), true},
      {"holder line unreadable", format_lock("t", now, "Desk", "I") + "\nholder\tx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_is_stale(LockFile{"id", c.text, 0}, now), c.stale) << c.name;
}

TEST(LockLeftover, Table) {
  struct Case {
    const char* install;
    const char* token;
    const char* text;
    bool leftover;
  } cases[] = {
      {"I", "T", "v2\tOLD\t5\tD\tI", true}, {"I", "T", "v2\tT\t5\tD\tI", false}, {"I", "T", "v2\tOLD\t5\tD\tJ", false},
      {"I", "T", "v2\tOLD\t5\tD", false},   {"", "T", "v2\tOLD\t5\tD\t", false}, {"I", "T", "D I 5", false},
      {"I", "T", "not a lock", false},
  };
  for (const auto& c : cases) EXPECT_EQ(lock_is_leftover(c.install, c.token, c.text), c.leftover) << c.text;
}

TEST(LockBusyMessage, NamesTheFirstLiveLock) {
  const uint64_t now = 1000000;
  std::vector<LockFile> locks{
      {"1", "v2\tt\t1\tOld\tI", 0}, {"2", "garbage", now}, {"3", "v2\tt\t" + std::to_string(now) + "\tB\tI", 0}};
  EXPECT_EQ(lock_busy_message(locks, now),
            "Another device is syncing this folder (name unknown). Try again in a moment.");
  locks.erase(locks.begin() + 1);
  EXPECT_EQ(lock_busy_message(locks, now), "Another device is syncing this folder (B). Try again in a moment.");
  EXPECT_EQ(lock_busy_message({}, now), "Another device is syncing this folder (name unknown). Try again in a moment.");
  EXPECT_TRUE(is_busy_message(lock_busy_message({}, now)));
  EXPECT_FALSE(is_busy_message("Error: Another device is syncing"));
}

TEST(HeldLock, TakesClearsLeftoversAndReleases) {
  TempDir dir;
  FolderStore remote(dir.path());
  model::FakeTime time;
  // A leftover of this installation's crashed run does not delay the run.
  ASSERT_TRUE(remote.write_lock(format_lock("OLD", time.unix_ms(), "Me 1", "I")).ok());
  {
    HeldLock lock(remote, time.clocks(), "Me 2", "I");
    auto seen = lock.acquire();
    ASSERT_TRUE(seen.ok()) << seen.error();
    EXPECT_EQ(seen.value(), 1u);
    auto locks = remote.list_locks().value();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(parse_lock(locks[0].text)->device, "Me 2");
    // A long run writes its lock again before others could take it for stale.
    uint64_t first = parse_lock(locks[0].text)->tsMs;
    time.advance(kLockRefreshMs);
    lock.refresh();
    EXPECT_GT(parse_lock(remote.list_locks().value()[0].text)->tsMs, first);
  }
  EXPECT_TRUE(remote.list_locks().value().empty());
}

TEST(HeldLock, AnotherDevicesLiveLockBlocksUntilStale) {
  TempDir dir;
  FolderStore remote(dir.path());
  model::FakeTime time;
  ASSERT_TRUE(remote.write_lock(format_lock("X", time.unix_ms(), "Desk 1", "OTHER")).ok());
  HeldLock busy(remote, time.clocks(), "Me 2", "I");
  auto r = busy.acquire();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Another device is syncing this folder (Desk 1). Try again in a moment.");
  EXPECT_EQ(parse_lock(remote.list_locks().value()[0].text)->device, "Desk 1");

  time.advance(kLockStaleMs);
  HeldLock later(remote, time.clocks(), "Me 2", "I");
  ASSERT_TRUE(later.acquire().ok());
  later.release();
  EXPECT_TRUE(remote.list_locks().value().empty());
}

// A device killed mid-sync on this machine leaves its lock: the next run
// takes it over at once and says why; the lock it writes keeps the first
// line every reader knows and adds who holds it below.
TEST(HeldLock, ALockWhoseProcessIsGoneIsTakenOverAtOnce) {
  TempDir dir;
  FolderStore remote(dir.path());
  model::FakeTime time;
  const std::string dead = format_lock("X", time.unix_ms(), "Desk 1", "OTHER") + "\nholder\t" + this_machine_digest() +
                           "\t" + current_boot_id() + "\t" + std::to_string(ended_pid()) + "\t" +
                           std::to_string(kLockRefreshMs);
  ASSERT_TRUE(remote.write_lock(dead).ok());
  HeldLock lock(remote, time.clocks(), "Me 2", "I");
  auto r = lock.acquire();
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(lock.takeovers().size(), 1u);
  EXPECT_EQ(lock.takeovers()[0].rfind("lock of Desk 1 taken over: its process ", 0), 0u) << lock.takeovers()[0];
  const std::string written = remote.list_locks().value().at(0).text;
  const auto first_line = written.substr(0, written.find('\n'));
  EXPECT_EQ(parse_lock(first_line)->device, "Me 2");
  EXPECT_EQ(parse_lock(written)->device, "Me 2");
  auto holder = parse_lock_holder(written);
  ASSERT_TRUE(holder);
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_EQ(holder->heartbeatMs, kLockRefreshMs);
  // Held by a live process, the same lock stops everyone else.
  HeldLock other(remote, time.clocks(), "Me 3", "J");
  EXPECT_FALSE(other.acquire().ok());
}

TEST(HeldLock, LaterWriterWinsOnAFolder) {
  TempDir dir;
  testing::HookedStore remote(dir.path());
  model::FakeTime time;
  // Another device writes its lock while we wait out the 900 ms.
  bool done = false;
  remote.before = [&](const std::string& op, const std::string&) {
    if (done || op != "list_locks") return;
    auto now = remote.FolderStore::list_locks().value();
    if (now.empty() || parse_lock(now[0].text)->device != "Me 1") return;
    done = true;
    (void)remote.FolderStore::write_lock(format_lock("Z", time.unix_ms(), "Desk 9", "J"));
  };
  HeldLock lock(remote, time.clocks(), "Me 1", "I");
  auto r = lock.acquire();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Another device is syncing this folder (Desk 9). Try again in a moment.");
}

TEST(HeldLock, FailedWriteEndsWithTheStoresText) {
  TempDir dir;
  testing::HookedStore remote(dir.path());
  remote.fail["write_lock"] = "disk full";
  model::FakeTime time;
  HeldLock lock(remote, time.clocks(), "Me 1", "I");
  auto r = lock.acquire();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "disk full");
}

TEST(HeldLock, ListingFailureAfterTheWriteLeavesNoLockBehind) {
  TempDir dir;
  testing::HookedStore remote(dir.path());
  model::FakeTime time;
  // The listing after the 900 ms fails once (a network hiccup): the lock we
  // wrote must not stay behind to block the other devices.
  int listings = 0;
  remote.before = [&](const std::string& op, const std::string&) {
    if (op != "list_locks") return;
    ++listings;
    if (listings == 2)
      remote.fail["list_locks"] = "offline";
    else
      remote.fail.erase("list_locks");
  };
  {
    HeldLock lock(remote, time.clocks(), "Me 1", "I");
    ASSERT_FALSE(lock.acquire().ok());
  }
  EXPECT_TRUE(remote.FolderStore::list_locks().value().empty());
}

// A copy that outlasts the stale age: the lock is written again by time, with
// no step of the run in between.
TEST(HeldLock, IsRefreshedByTimeDuringALongCopy) {
  TempDir dir;
  FolderStore remote(dir.path());
  model::FakeTime time;
  SyncClocks clocks = time.clocks();
  clocks.lock_check_ms = 5;
  HeldLock lock(remote, clocks, "Me 1", "I");
  ASSERT_TRUE(lock.acquire().ok());
  const uint64_t first = parse_lock(remote.list_locks().value().at(0).text)->tsMs;
  // Six minutes pass inside one copy.
  time.advance(6 * 60 * 1000);
  uint64_t now_ts = first;
  for (int i = 0; i < 400 && now_ts == first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto locks = remote.list_locks().value();
    if (!locks.empty())
      if (auto info = parse_lock(locks[0].text)) now_ts = info->tsMs;
  }
  EXPECT_EQ(now_ts, time.unix_ms());
  EXPECT_FALSE(lock_is_stale(remote.list_locks().value().at(0), time.unix_ms()));
  lock.release();
  EXPECT_TRUE(remote.list_locks().value().empty());
}

// The lock's check is a job of the Env the run is on (so the app's stop
// reaches it), and it is over once the lock is given back.
TEST(HeldLock, ChecksOnAJobOfTheRunsEnv) {
  TempDir dir;
  FolderStore remote(dir.path());
  model::FakeTime time;
  SyncClocks clocks = time.clocks();
  clocks.lock_check_ms = 5;
  Env env;
  size_t while_held = 0, after = 0;
  auto run = env.start_owned_job("sync run", [&](std::stop_token) {
    HeldLock lock(remote, clocks, "Me 1", "I");
    if (!lock.acquire().ok()) return;
    while_held = env.running_jobs();
    lock.release();
    after = env.running_jobs();
  });
  ASSERT_TRUE(run.ok()) << run.error();
  run->wait();
  // (The folder store's own write-back job, started by the lock's write,
  // runs on until the store is gone.)
  EXPECT_EQ(while_held, after + 1);
  EXPECT_TRUE(remote.list_locks().value().empty());
}

}  // namespace
}  // namespace zudoze::sync
