#include "sync/lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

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

}  // namespace
}  // namespace zudoze::sync
