/*
 * Checks the folder-backed store against real files: what a listing contains and in which order,
 * when a file's content is hashed again, and how writes and removals behave when the target is
 * missing, changed, linked or outside the root. Tests prepare a temporary folder directly on disk,
 * run the store over it, and compare its results with the files. The counter files_hashed() is the
 * main probe for caching, since a reused hash and a fresh one look the same in a listing. Cases
 * that depend on permissions run as an ordinary user, because root would pass them by.
 */
#include "sync/folder_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "support/unprivileged.h"
#include "sync_test_util.h"

namespace zudoze::sync {
namespace {

namespace fs = std::filesystem;

using testing::get;
using testing::put;
using testing::TempDir;

// Sorts the paths, so tests that use it say nothing about listing order; the order has a test of
// its own that does not go through here.
std::vector<std::string> paths_of(const std::vector<StoreEntry>& entries) {
  std::vector<std::string> out;
  for (auto& e : entries) out.push_back(e.path);
  std::sort(out.begin(), out.end());
  return out;
}

// Covers each kind of entry a listing leaves out: part files, dot names, empty folders, links and
// pipes. The ".part" ending is matched by case, so note.PART is an ordinary file. Following
// linked-folder would list b.md a second time under another path.
TEST(FolderStore, ListsNotesAndSkipsWhatIsNotSynced) {
  TempDir dir;
  put(dir / "a.md", "A");
  put(dir / "deep/er/b.md", "");
  put(dir / "note.md.part", "partial");
  put(dir / "note.PART", "listed");
  put(dir / ".git/config", "x");
  put(dir / ".zudoze-sync.lock", "v2\tt\t1\tD\tI");
  fs::create_directories(dir / "empty/folder");
  fs::create_symlink(dir / "a.md", dir / "link.md");
  fs::create_directory_symlink(dir / "deep", dir / "linked-folder");
  ::mkfifo((dir / "pipe").c_str(), 0600);
  // The pipe has no writer, so opening it for reading in the ordinary way would block; a listing
  // that tried would hang here.
  FolderStore store(dir.path());
  auto listed = store.list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(paths_of(listed.value()), (std::vector<std::string>{"a.md", "deep/er/b.md", "note.PART"}));
  for (auto& e : listed.value()) {
    if (e.path == "deep/er/b.md") {
      // An empty file still gets a real hash, that of zero bytes, which keeps it apart from an
      // entry whose hash is empty because it was not read.
      EXPECT_EQ(e.hash, "d41d8cd98f00b204e9800998ecf8427e");
      EXPECT_EQ(e.size, 0u);
    }
    if (e.path == "a.md") {
      EXPECT_GT(e.mtimeMs, 0u);
    }
  }
}

// The engine indexes listings by path: a listing that comes in byte order
// of the paths costs it no search. A folder "a" sorts as "a/", after "a.md"
// and "a-b" and before "a0", and a folder larger than one thread's share is still whole.
TEST(FolderStore, ListsEveryFileInPathOrder) {
  TempDir dir;
  // The names surround "/" in byte order: "!" (21), "-" (2D), "." (2E), "/" (2F), "0" (30), in
  // hexadecimal. Sorting folder "a" by its bare name would put a/b.md ahead of "a!", which is
  // wrong for whole paths.
  std::vector<std::string> paths{"A.md", "a!", "a-b/x.md", "a.md", "a/b.md", "a/c/d.md", "a0", "b.md", "z/ü.md"};
  for (int i = 0; i < 600; ++i) paths.push_back("big/n" + std::to_string(i) + ".md");
  // Each file contains its own path, so the hash check below also catches a hash that was attached
  // to the wrong entry by a parallel listing.
  for (auto& p : paths) put(dir / p, p);
  std::sort(paths.begin(), paths.end());
  FolderStore store(dir.path());
  auto listed = store.list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  std::vector<std::string> got;
  for (auto& e : listed.value()) {
    got.push_back(e.path);
    EXPECT_EQ(e.hash, md5_hex(e.path)) << e.path;
  }
  EXPECT_EQ(got, paths);
  // Nine names and 600 in "big" make 609 files, each hashed exactly once.
  EXPECT_EQ(store.files_hashed(), paths.size());
}

// Folders are read on several threads; each is closed once its names are
// looked at, so a tree of more folders than the process may hold open at
// once still lists whole.
TEST(FolderStore, ListsATreeWithMoreFoldersThanOpenDescriptors) {
  TempDir dir;
  // Each round makes two folders, so with the root there are 601 to read against a limit of 64
  // descriptors.
  for (int i = 0; i < 300; ++i) put(dir / ("f" + std::to_string(i) + "/sub/n.md"), "x");
  struct rlimit was {};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  struct rlimit low = was;
  // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
  // without privileges.
  low.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // The result is kept and the old limit put back before anything is asserted, because an ASSERT
  // that returned early would leave the low limit to later tests in this process.
  auto listed = FolderStore(dir.path()).list();
  ::setrlimit(RLIMIT_NOFILE, &was);
  ASSERT_TRUE(listed.ok()) << listed.error();
  EXPECT_EQ(listed.value().size(), 300u);
}

// A root that does not exist is no error: the listing creates it together with its parents and
// reports no files.
TEST(FolderStore, MissingRootIsCreatedAndListsEmpty) {
  TempDir dir;
  FolderStore store(dir / "not/yet");
  auto listed = store.list();
  ASSERT_TRUE(listed.ok());
  EXPECT_TRUE(listed.value().empty());
  EXPECT_TRUE(fs::is_directory(dir / "not/yet"));
}

TEST(FolderStore, AnUnreadableFolderFailsTheWholeListing) {
  TempDir dir;
  put(dir / "ok.md", "x");
  put(dir / "closed/secret.md", "y");
  ::chmod((dir / "closed").c_str(), 0);
  // The folder's mode is already 0 when it is handed over, so even its new owner cannot read it.
  // The check may run in a child process, from which only the returned text comes back, so it
  // returns a string instead of asserting.
  std::string seen = zudoze::testing::as_unprivileged(dir.path(), [&] {
    auto listed = FolderStore(dir.path()).list();
    return listed.ok() ? std::string("listed") : listed.error();
  });
  ::chmod((dir / "closed").c_str(), 0755);
  // Error 13 is EACCES. A listing without the closed folder would be dangerous to a sync, as its
  // notes would look deleted.
  EXPECT_NE(seen.find("(os error 13)"), std::string::npos) << seen;
}

// A listing that fails keeps every hash the store knew, so the next one
// reads nothing that did not change.
TEST(FolderStore, AFailedListingForgetsNothing) {
  TempDir dir;
  put(dir / "ok.md", "x");
  put(dir / "closed/secret.md", "y");
  // All three listings run in one check because the store and its hashes live in the memory of the
  // process that runs it. The mode can be changed inside, as the user running the check owns the
  // folder by then.
  std::string seen = zudoze::testing::as_unprivileged(dir.path(), [&] {
    FolderStore store(dir.path());
    if (!store.list().ok()) return std::string("first listing failed");
    ::chmod((dir / "closed").c_str(), 0);
    bool failed = !store.list().ok();
    ::chmod((dir / "closed").c_str(), 0755);
    if (!failed) return std::string("listing of an unreadable folder did not fail");
    if (!store.list().ok()) return std::string("third listing failed");
    // The first listing hashes two files and the others should add none. Changing the folder's
    // mode leaves the times of the files in it alone, so a higher count would mean that the
    // failure dropped known hashes.
    return "hashed " + std::to_string(store.files_hashed());
  });
  EXPECT_EQ(seen, "hashed 2");
}

// A name that is not UTF-8 is listed unread, for the engine to leave out
// with a warning; it never fails the listing of the other notes.
TEST(FolderStore, NamesThatAreNotUtf8AreListedUnread) {
  TempDir dir;
  put(dir / "bad\xff.md", "x");
  put(dir / "good.md", "y");
  FolderStore store(dir.path());
  auto listed = store.list();
  ASSERT_TRUE(listed.ok()) << listed.error();
  ASSERT_EQ(listed.value().size(), 2u);
  // Compares two truth values, so it checks both directions: the bad name has no hash, and the
  // good one must have one.
  for (auto& e : listed.value()) EXPECT_EQ(e.hash.empty(), e.path == "bad\xff.md") << e.path;
}

TEST(FolderStore, WritesThroughAPartFileAndCreatesFolders) {
  TempDir dir;
  FolderStore store(dir.path());
  ASSERT_TRUE(store.write("a/b/c.md", "hello").ok());
  EXPECT_EQ(get(dir / "a/b/c.md"), "hello");
  EXPECT_FALSE(fs::exists(dir / "a/b/c.md.part"));
  ASSERT_TRUE(store.write("a/b/c.md", "hi").ok());
  EXPECT_EQ(store.read("a/b/c.md").value(), "hi");
  // A missing file is an error for read, an empty value for read_optional, even when its folder is
  // missing too, and a success for remove, whose aim is already met.
  EXPECT_FALSE(store.read("nothing.md").ok());
  EXPECT_FALSE(store.read_optional("nothing.md").value().has_value());
  EXPECT_FALSE(store.read_optional("no/folder.md").value().has_value());
  EXPECT_TRUE(store.remove("nothing.md").ok());
  EXPECT_TRUE(store.remove("a/b/c.md").ok());
  EXPECT_FALSE(fs::exists(dir / "a/b/c.md"));
}

TEST(FolderStore, UnsafePathsAndLinksNeverLeaveTheRoot) {
  TempDir dir;
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "outside");
  fs::create_directory_symlink(dir / "outside", dir / "root/linked");
  FolderStore store(dir / "root");
  // Besides paths that climb out or are absolute, this refuses the empty path, backslashes and
  // spellings such as "./a.md" and "a//b.md", which would give one file a second name.
  for (const char* bad : {"../x.md", "/etc/passwd", "a/../../x.md", "a\\b.md", "", "./a.md", "a//b.md"}) {
    EXPECT_FALSE(store.write(bad, "x").ok()) << bad;
    EXPECT_FALSE(store.read(bad).ok()) << bad;
    EXPECT_FALSE(store.remove(bad).ok()) << bad;
  }
  // The text of this path is harmless, so only a check on the file system itself can notice that
  // "linked" leads out of the root.
  EXPECT_FALSE(store.write("linked/x.md", "x").ok());
  EXPECT_FALSE(fs::exists(dir / "outside/x.md"));
}

TEST(FolderStore, ConditionalChangesLeaveAChangedFileAlone) {
  TempDir dir;
  FolderStore store(dir.path());
  put(dir / "n.md", "mine");
  std::string h = md5_hex("mine");
  // A file that does not match the expectation gives a successful result holding false; an error
  // is kept for operations that could not be carried out. value() is therefore the thing to test
  // here.
  EXPECT_FALSE(store.write_if("n.md", "theirs", Expected::content(md5_hex("other"))).value());
  EXPECT_FALSE(store.write_if("n.md", "theirs", Expected::absent()).value());
  EXPECT_EQ(get(dir / "n.md"), "mine");
  EXPECT_FALSE(store.remove_if("n.md", Expected::content(md5_hex("other"))).value());
  EXPECT_TRUE(fs::exists(dir / "n.md"));
  // Neither refused write may leave its part file behind.
  EXPECT_FALSE(fs::exists(dir / "n.md.part"));
  EXPECT_TRUE(store.write_if("n.md", "theirs", Expected::content(h)).value());
  EXPECT_EQ(get(dir / "n.md"), "theirs");
  EXPECT_TRUE(store.write_if("new.md", "x", Expected::absent()).value());
  EXPECT_TRUE(store.remove_if("new.md", Expected::content(md5_hex("x"))).value());
  EXPECT_FALSE(fs::exists(dir / "new.md"));
}

// Distinguishes three outcomes: true when the name was free, false when a regular file holds it,
// and an error when a link or a folder does. In the last three cases, what was there must survive.
TEST(FolderStore, WritingANewFileNeverReplacesWhatHoldsItsName) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& at);
    bool ok;
  };
  const Case cases[] = {
      {"nothing", [](const fs::path&) {}, true},
      {"a file", [](const fs::path& at) { put(at, "mine"); }, true},
      {"a link", [](const fs::path& at) { fs::create_symlink("elsewhere.md", at); }, false},
      {"a folder", [](const fs::path& at) { fs::create_directories(at / "inner"); }, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    c.make(dir / "sub/n.md");
    // The link points to a file that does not exist, so a check that follows links would report
    // the name as free; symlink_status looks at the link itself.
    const bool was_there = fs::symlink_status(dir / "sub/n.md").type() != fs::file_type::not_found;
    FolderStore store(dir.path());
    auto r = store.write_if("sub/n.md", "theirs", Expected::absent());
    ASSERT_EQ(r.ok(), c.ok) << c.what;
    if (r.ok()) EXPECT_EQ(r.value(), !was_there) << c.what;
    if (!was_there) EXPECT_EQ(get(dir / "sub/n.md"), "theirs");
    if (std::string(c.what) == "a file") EXPECT_EQ(get(dir / "sub/n.md"), "mine");
    if (std::string(c.what) == "a link") EXPECT_TRUE(fs::is_symlink(dir / "sub/n.md"));
    if (std::string(c.what) == "a folder") EXPECT_TRUE(fs::is_directory(dir / "sub/n.md/inner"));
    // Only n.md may remain in the folder, which catches a temporary file left under any name, also
    // after a refused write.
    for (const auto& e : fs::directory_iterator(dir / "sub"))
      EXPECT_EQ(e.path().filename().string(), "n.md") << c.what << ": left " << e.path();
  }
}

TEST(FolderStore, ListsJustTheNamedPaths) {
  TempDir dir;
  put(dir / "a.md", "A");
  put(dir / "deep/b.md", "B");
  put(dir / ".hidden.md", "H");
  put(dir / "c.md.part", "P");
  fs::create_directories(dir / "folder");
  fs::create_symlink(dir / "a.md", dir / "link.md");
  FolderStore store(dir.path());
  // Only the first two names can be listed. Missing, hidden, partial, linked and unsafe names and
  // the folder are dropped without failing the call, so the result can be shorter than the
  // request.
  auto some = store.list_paths({"a.md", "deep/b.md", "missing.md", "no/such/folder.md", ".hidden.md", "c.md.part",
                                "folder", "link.md", "../a.md"});
  ASSERT_TRUE(some.ok()) << some.error();
  ASSERT_EQ(some.value().size(), 2u);
  EXPECT_EQ(some.value()[0].path, "a.md");
  EXPECT_EQ(some.value()[0].hash, md5_hex("A"));
  EXPECT_EQ(some.value()[1].path, "deep/b.md");
  EXPECT_EQ(some.value()[1].size, 1u);
  EXPECT_EQ(store.files_hashed(), 2u);
  // A file the last listing hashed and that has not moved is not read again.
  ASSERT_TRUE(store.list().ok());
  // The full listing hashes both files itself, 2 + 2 = 4, so hashes made by list_paths are not
  // carried over to it. The next list_paths does use those of the listing, and the count stays at
  // 4.
  EXPECT_EQ(store.files_hashed(), 4u);
  ASSERT_TRUE(store.list_paths({"a.md"}).ok());
  EXPECT_EQ(store.files_hashed(), 4u);
}

// A flush covers what was written, and passes over what is gone since.
TEST(FolderStore, FlushesWritesEvenWhenSomeAreGoneSince) {
  TempDir dir;
  FolderStore store(dir / "root");
  EXPECT_TRUE(store.flush().ok());  // nothing written yet
  ASSERT_TRUE(store.write("a/b/c.md", "x").ok());
  ASSERT_TRUE(store.write("d.md", "y").ok());
  ASSERT_TRUE(store.write("e/f.md", "z").ok());
  // One file is removed through the store and another, with its folder, behind its back; the flush
  // must pass over both and still succeed.
  ASSERT_TRUE(store.remove("d.md").ok());
  fs::remove_all(dir / "root/e");
  EXPECT_TRUE(store.flush().ok());
  EXPECT_TRUE(store.flush().ok());
  EXPECT_EQ(get(dir / "root/a/b/c.md"), "x");
}

// The directory iterator holds a descriptor of its own that is counted too. That adds the same one
// to every call, so two counts can still be compared.
size_t open_descriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// Files written in a burst have their disk writes started on a thread of the
// store's; by the end of a flush it holds none of their descriptors.
TEST(FolderStore, ABurstOfWritesHoldsNoDescriptorAfterTheFlush) {
  TempDir dir;
  const size_t before = open_descriptors();
  {
    FolderStore store(dir.path());
    for (int i = 0; i < 300; ++i) {
      const std::string name = "n/" + std::to_string(i) + ".md";
      // Alternates between the plain and the conditional write, so that both paths add to the same
      // burst.
      if (i % 2)
        ASSERT_TRUE(store.write(name, std::to_string(i)).ok());
      else
        ASSERT_TRUE(store.write_if(name, std::to_string(i), Expected::absent()).value());
    }
    ASSERT_TRUE(store.flush().ok());
    EXPECT_EQ(open_descriptors(), before);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(get(dir / ("n/" + std::to_string(i) + ".md")), std::to_string(i));
    // Written after the flush and not flushed again, so the descriptor count after the block tests
    // the store's destructor.
    ASSERT_TRUE(store.write("after.md", "x").ok());
  }
  EXPECT_EQ(open_descriptors(), before);  // the store's end drains it too
  EXPECT_EQ(get(dir / "after.md"), "x");
}

TEST(FolderStore, LockFileOperations) {
  TempDir dir;
  FolderStore store(dir.path());
  EXPECT_TRUE(store.list_locks().value().empty());
  ASSERT_TRUE(store.write_lock("v2\tt\t5\tD\tI").ok());
  auto locks = store.list_locks().value();
  ASSERT_EQ(locks.size(), 1u);
  EXPECT_EQ(locks[0].id, ".zudoze-sync.lock");
  EXPECT_EQ(locks[0].modifiedMs, 0u);
  put(dir / ".zudoze-sync.lock", "bad \xff text");
  // The lone byte FF cannot occur in UTF-8 and comes back as U+FFFD, whose encoding is EF BF BD,
  // so the lock's text is valid for its readers.
  EXPECT_EQ(store.list_locks().value()[0].text, "bad \xEF\xBF\xBD text");
  // The id is not used to find the lock file, and removing a lock that is already gone succeeds as
  // well.
  EXPECT_TRUE(store.remove_lock("anything").ok());
  EXPECT_TRUE(store.remove_lock("anything").ok());
  EXPECT_FALSE(fs::exists(dir / ".zudoze-sync.lock"));
  // A folder offers no cheap answer to whether it changed, so callers have to list it.
  EXPECT_EQ(store.remote_unchanged(), RemoteChange::Unknown);
  EXPECT_TRUE(store.list().value().empty());
}

TEST(FolderStore, UnchangedFilesAreHashedOncePerStore) {
  TempDir dir;
  for (int i = 0; i < 5; ++i) put(dir / ("n" + std::to_string(i) + ".md"), "content " + std::to_string(i));
  FolderStore store(dir.path());
  ASSERT_TRUE(store.list().ok());
  EXPECT_EQ(store.files_hashed(), 5u);
  ASSERT_TRUE(store.list().ok());
  EXPECT_EQ(store.files_hashed(), 5u);
  put(dir / "n0.md", "changed, longer content");  // a new size (times may not have moved yet)
  auto again = store.list();
  ASSERT_TRUE(again.ok());
  // Five hashes from the first listing and one for the changed file; the other four are reused.
  EXPECT_EQ(store.files_hashed(), 6u);
  for (auto& e : again.value())
    if (e.path == "n0.md") {
      EXPECT_EQ(e.hash, md5_hex("changed, longer content"));
    }
}

TEST(FolderStore, HashesAreKeptBetweenRunsOnlyForUnchangedFiles) {
  TempDir dir;
  put(dir / "kb/a.md", "one");
  put(dir / "kb/b.md", "two");
  fs::path cache = folder_hash_cache_path(dir / "data", (dir / "kb").string());
  {
    FolderStore store(dir / "kb", cache);
    // New files could count as too fresh for their hashes to be kept, so the window is set to 0,
    // and before the listing that relies on it. The following stores do the same.
    store.set_settle_window_ms(0);
    ASSERT_TRUE(store.list().ok());
    EXPECT_EQ(store.files_hashed(), 2u);
  }
  put(dir / "kb/b.md", "two, changed");
  {
    FolderStore store(dir / "kb", cache);
    store.set_settle_window_ms(0);
    auto listed = store.list();
    ASSERT_TRUE(listed.ok());
    // The count starts at 0 for each store, so 1 means that the hash of a.md came from the cache
    // file and only b.md was read.
    EXPECT_EQ(store.files_hashed(), 1u);
    for (auto& e : listed.value()) EXPECT_EQ(e.hash, md5_hex(e.path == "a.md" ? "one" : "two, changed"));
  }
  // A cache that cannot be parsed costs time but not correctness: the listing succeeds and hashes
  // both files again.
  put(cache, "garbage\nnot a line");
  FolderStore store(dir / "kb", cache);
  store.set_settle_window_ms(0);
  ASSERT_TRUE(store.list().ok());
  EXPECT_EQ(store.files_hashed(), 2u);
}

// Sets a file's modification time back to `t` (what a coarse file-system
// clock shows for a second write within the same tick).
void set_mtime(const fs::path& p, const struct timespec& t) {
  // Sets the access and the modification time together. The call itself moves the file's status
  // time to the present, and that cannot be set back this way; the rewritten-file case below
  // relies on it.
  struct timespec times[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// Keeps the nanoseconds, so that set_mtime can restore the exact time and not just the second.
struct timespec mtime_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  return st.st_mtim;
}

// A hash kept from the last run is trusted only while size, times and inode
// all agree, and only for a file that had settled when it was hashed.
TEST(FolderStore, CachedHashIsTrustedOnlyWhenNothingMoved) {
  struct Case {
    const char* what;
    bool first_run_settles;  // false: the first run saw the files just written
    std::function<void(const fs::path&)> change;
    const char* content_after;
    // Out of two files: 0 when both hashes are reused, 1 when only the changed note is read, 2
    // when neither was kept.
    uint64_t hashed_by_second_run;
  };
  const Case cases[] = {
      {"nothing changed", true, [](const fs::path&) {}, "0123456789", 0},
      {"same time, new size", true,
       [](const fs::path& p) {
         auto t = mtime_of(p);
         put(p, "0123456789 and more");
         set_mtime(p, t);
       },
       "0123456789 and more", 1},
      {"same size, new time", true,
       [](const fs::path& p) {
         auto t = mtime_of(p);
         // The time moves backwards, so a test for "newer than before" would miss it; any
         // difference has to count.
         t.tv_sec -= 60;
         set_mtime(p, t);
       },
       "0123456789", 1},
      {"same size and time, new inode", true,
       [](const fs::path& p) {
         // The replacement has the same ten bytes of length and the same modification time, and is
         // then renamed over the note, so those two values cannot tell the files apart.
         auto t = mtime_of(p);
         put(fs::path(p.string() + ".new"), "abcdefghij");
         set_mtime(fs::path(p.string() + ".new"), t);
         fs::rename(p.string() + ".new", p);
       },
       "abcdefghij", 1},
      {"same size, time and inode, new status time", true, [](const fs::path& p) { ::chmod(p.c_str(), 0600); },
       "0123456789", 1},
      {"rewritten within the same second, same size and time", true,
       [](const fs::path& p) {
         // With size and modification time restored, the status time that set_mtime cannot put
         // back is what gives the rewrite away.
         auto t = mtime_of(p);
         put(p, "abcdefghij");
         set_mtime(p, t);
       },
       "abcdefghij", 1},
      {"hashed while still fresh, then left alone", false, [](const fs::path&) {}, "0123456789", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path note = dir / "kb/a.md";
    put(note, "0123456789");
    // This file is never touched, so a count of 1 shows that a change to the note does not throw
    // away the rest of the cache.
    put(dir / "kb/b.md", "left alone");
    const fs::path cache = folder_hash_cache_path(dir / "data", (dir / "kb").string());
    {
      // The wide window of 2^40 milliseconds is about 35 years, so files made a moment ago surely
      // count as fresh and their hashes are not trusted later.
      FolderStore store(dir / "kb", cache);
      // Fresh: written within the window before the listing, where a coarse
      // clock could still hide a second write.
      store.set_settle_window_ms(c.first_run_settles ? 0 : int64_t{1} << 40);
      ASSERT_TRUE(store.list().ok());
    }
    c.change(note);
    FolderStore store(dir / "kb", cache);
    store.set_settle_window_ms(0);
    auto listed = store.list();
    ASSERT_TRUE(listed.ok());
    // The count shows whether the cache was used, and the hashes below show that its use was
    // right: a stale entry would give the note's old hash.
    EXPECT_EQ(store.files_hashed(), c.hashed_by_second_run);
    for (auto& e : listed.value())
      EXPECT_EQ(e.hash, md5_hex(e.path == "a.md" ? c.content_after : "left alone")) << e.path;
  }
}

}  // namespace
}  // namespace zudoze::sync
