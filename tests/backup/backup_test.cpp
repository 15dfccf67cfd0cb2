/*
 * Checks the backup and Knowledge Base archive code against real files in a temporary folder. The
 * fixture builds a small note tree, tests pack it with write_backup or kb_backup_zip, then read
 * the result back through the restore calls, the listing calls or libzip itself. Most checks
 * compare whole folder trees and exact error texts, so an extra file or a changed message fails as
 * surely as lost content. The last test stands outside the fixture, because it kills a forked
 * child in the middle of a restore and sets the process-wide write journal folder.
 */
#include "backup/backup.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>

#include "backup/test_support.h"
#include "common/write_journal.h"

namespace zudoze::backup {
namespace {

using namespace testing;

const FixedRandom kZeroRandom{std::string(16, '\0'), std::string(7, '\0')};
// Passed to each write that seals with a password, while writes that give no password leave the
// options at their defaults.
const WriteOptions kFast{1000, kWriteChunk, nullptr};

// Plain archives of this process still lying in the private temporary
// folder: the one before sealing and the one decrypted for reading.
std::vector<std::string> temp_leftovers() {
  // Stays empty when there is no private temporary folder, so a caller reads that case as nothing
  // left over.
  std::vector<std::string> out;
  auto tmp = private_temp_dir();
  if (!tmp) return out;
  // The process id keeps test processes running side by side out of each other's results. The dash
  // put after it below matters too: without it, process 12 would also match files of process 123.
  const std::string pid = std::to_string(::getpid());
  for (auto& e : fs::directory_iterator(*tmp)) {
    const std::string n = e.path().filename().string();
    // rfind with position 0 can match at the very start and nowhere else, so this is a prefix test
    // that does not search the rest of the name.
    if (n.rfind("zudoze-backup-" + pid + "-", 0) == 0 || n.rfind("zudoze-restore-" + pid + "-", 0) == 0)
      out.push_back(n);
  }
  return out;
}

// Gives each test a fresh folder holding a Knowledge Base and an empty backup folder. Five regular
// files can be packed, which is where the count 5 in the tests comes from.
class BackupTest : public ::testing::Test {
 protected:
  // Must stay declared before kb and out: members are initialized in declaration order, and both
  // paths are built from this one.
  TempDir dir;
  fs::path kb = dir / "kb";
  fs::path out = dir / "out";

  // Runs after a test that stopped at a failed ASSERT as well, so the failing writes and restores
  // are also held to leaving no plain archive in the private temporary folder.
  void TearDown() override { EXPECT_EQ(temp_leftovers(), std::vector<std::string>{}); }

  void SetUp() override {
    fs::create_directories(out);
    put(kb / "b.md", "bee");
    put(kb / "a" / "z.md", "zed");
    put(kb / "A.md", "upper");
    put(kb / ".h", "hidden");
    put(kb / ".dot" / "x.md", "in a dot folder");
    // The link may be made before its target, since a symlink does not need one to exist. If
    // packing followed it, the count would be 6 and outside text would be in the archive.
    fs::create_symlink(dir / "outside.md", kb / "link.md");
    put(dir / "outside.md", "must not be packed");
    // Points at the folder that contains kb, so a walk that followed folder links would come back
    // into kb again and again.
    fs::create_directory_symlink(dir.path(), kb / "loop");
  }
};

TEST_F(BackupTest, PlainAndEncryptedRoundTrip) {
  // An empty password means a plain archive, not a sealed one with an empty key: the locked check
  // below expects false for it.
  for (const char* password : {"", "pw"}) {
    SCOPED_TRACE(password);
    const std::string target = (out / (std::string("zudoze-backup-1") + (*password ? ".zudoze" : ".zip"))).string();
    auto w = write_backup(target, "{\n  \"v\": 1\n}", kb.string(), std::string(password), std::nullopt, kFast);
    ASSERT_TRUE(w.ok()) << w.error();
    EXPECT_EQ(w->kbFiles, 5u);
    EXPECT_EQ(w->bytes, fs::file_size(target));
    EXPECT_FALSE(fs::exists(target + ".part"));

    auto info = read_backup(target, std::string(password));
    ASSERT_TRUE(info.ok()) << info.error();
    EXPECT_EQ(info->manifest, "{\n  \"v\": 1\n}");
    EXPECT_EQ(info->kbFiles, 5u);
    EXPECT_EQ(info->locked, *password != 0);

    // Neither restored-plain nor deeper exists yet, so the restore has to create the parent
    // folders as well as the target.
    const fs::path restored = dir / (std::string("restored-") + (*password ? "enc" : "plain")) / "deeper";
    auto n = restore_backup_kb(target, std::string(password), restored.string());
    ASSERT_TRUE(n.ok()) << n.error();
    EXPECT_EQ(*n, 5u);
    // The order is by byte value: '.' is 46, 'A' is 65 and 'a' is 97, so the dot names come first
    // and A.md comes before a/z.md.
    EXPECT_EQ(tree(restored), (std::vector<std::string>{".dot/x.md", ".h", "A.md", "a/z.md", "b.md"}));
    EXPECT_EQ(get(restored / "a" / "z.md"), "zed");
  }
  // The plain archive's layout: the manifest, then the files in byte order.
  EXPECT_EQ(
      zip_names(out / "zudoze-backup-1.zip"),
      (std::vector<std::string>{"zudoze-backup.json", "kb/.dot/x.md", "kb/.h", "kb/A.md", "kb/a/z.md", "kb/b.md"}));
}

// The plain archive of an encrypted backup is staged nowhere another program
// could read it or a kill could leave it: not in the runtime folder (here
// unusable, as a full one is), and not under any name in the backup folder.
TEST_F(BackupTest, AnEncryptedBackupLeavesNoPlainCopyAnywhere) {
  const fs::path run = dir / "run";
  fs::create_directories(run);
  // A regular file sits on the name zudoze-<uid>, so no folder of that name can be created or used
  // inside the runtime folder.
  put(run / ("zudoze-" + std::to_string(::getuid())), "not a folder");
  // What a run killed mid-backup with the named stage left, and a note that
  // only looks alike.
  put(out / ".zudoze-stage-4242-0011223344556677.tmp", "plain archive of a killed run");
  put(out / ".zudoze-stage-notes.md", "kept");
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  // Copied before setenv, because changing the variable may invalidate the text getenv returned.
  // Afterwards old serves just to tell whether the variable was set at all.
  const std::string saved = old ? old : "";
  ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
  const fs::path target = out / "zudoze-backup-2.zudoze";
  auto w = write_backup(target.string(), "{}", kb.string(), std::string("pw"), std::nullopt, kFast);
  // Restored before the first ASSERT, which returns from the test at once; otherwise the broken
  // runtime folder would stay set for the tests that follow.
  if (old)
    ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    ::unsetenv("XDG_RUNTIME_DIR");
  ASSERT_TRUE(w.ok()) << w.error();
  std::vector<std::string> names;
  // Lists the raw folder so that dot files count too. The stage file of the killed run has to be
  // gone, the similarly named note has to remain, and this run may add nothing but its target.
  for (auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".zudoze-stage-notes.md", "zudoze-backup-2.zudoze"}));
  // A plain ZIP with entries starts with the bytes PK, so a sealed file that began with them would
  // be an unencrypted archive.
  EXPECT_EQ(get(target).substr(0, 2) == "PK", false);
  auto n = restore_backup_kb(target.string(), std::string("pw"), (dir / "back").string());
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 5u);
}

TEST_F(BackupTest, EntryTimesAreUtc) {
  // The reader's zone must not matter: stamp in a zone far from UTC.
  const char* old = std::getenv("TZ");
  std::string saved = old ? old : "";
  ::setenv("TZ", "Asia/Tokyo", 1);
  ::tzset();
  // Taken before the write, so the stamp in the archive is normally the same moment or slightly
  // later.
  const std::time_t before = std::time(nullptr);
  auto w = write_backup((out / "zudoze-backup-t.zip").string(), "{}", std::nullopt, std::nullopt, std::nullopt);
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  ASSERT_TRUE(w.ok()) << w.error();
  const std::string bytes = get(out / "zudoze-backup-t.zip");
  // The signature of a local file header. The first entry starts at byte 0, so the fixed offsets
  // used next are those of its header.
  ASSERT_EQ(bytes.substr(0, 4), std::string("PK\x03\x04", 4));
  // Time is at bytes 10 and 11 and date at 12 and 13, low byte first. The casts matter where char
  // is signed: a byte such as 0xE8 would otherwise widen to a negative number and set all the high
  // bits.
  const unsigned t = static_cast<uint8_t>(bytes[10]) | (static_cast<uint8_t>(bytes[11]) << 8);
  const unsigned d = static_cast<uint8_t>(bytes[12]) | (static_cast<uint8_t>(bytes[13]) << 8);
  std::tm tm{};
  gmtime_r(&before, &tm);
  // The date packs the year since 1980 into the top seven bits, then four bits of month and five
  // of day. For March 2024, d >> 9 is 44 and (d >> 5) & 15 is 3.
  EXPECT_EQ((d >> 9) + 1980, static_cast<unsigned>(tm.tm_year + 1900));
  EXPECT_EQ((d >> 5) & 15, static_cast<unsigned>(tm.tm_mon + 1));
  // The time packs hours, minutes and two-second units. For 13:45:30 t is 28079: t >> 11 gives 13,
  // (t >> 5) & 63 gives 45 and t & 31 gives 15, which adds up to 49530 seconds.
  const int stamped = static_cast<int>((t >> 11) * 3600 + ((t >> 5) & 63) * 60 + (t & 31) * 2);
  const int now = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  // The slack covers the two-second rounding and the time the write takes. A stamp in Tokyo time
  // would be nine hours off, 32400 seconds, or 54000 when the two fall on different days.
  EXPECT_LE(std::abs(stamped - now) % (24 * 3600), 5) << "stamped " << stamped << " now " << now;
}

TEST_F(BackupTest, BackupFolderInsideTheKnowledgeBaseIsLeftOut) {
  // The target's own folder lies in the tree being packed. The whole folder is skipped, old.zip
  // included, so the count stays at the five notes and backups do not nest inside later backups.
  fs::create_directories(kb / "backups");
  put(kb / "backups" / "old.zip", "x");
  auto w =
      write_backup((kb / "backups" / "zudoze-backup-1.zip").string(), "{}", kb.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(w.ok()) << w.error();
  EXPECT_EQ(w->kbFiles, 5u);
  // Here the backup folder is the Knowledge Base itself, so the same rule leaves out all of it.
  // The write still succeeds, with an archive that holds just the manifest.
  auto direct = write_backup((kb / "zudoze-backup-2.zip").string(), "{}", kb.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(direct.ok()) << direct.error();
  EXPECT_EQ(direct->kbFiles, 0u);
  EXPECT_EQ(zip_names(kb / "zudoze-backup-2.zip"), std::vector<std::string>{"zudoze-backup.json"});
  // The other way round, a Knowledge Base inside the backup folder, every
  // note is packed.
  auto around = write_backup((dir / "zudoze-backup-3.zip").string(), "{}", kb.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(around.ok()) << around.error();
  // The three extra files are old.zip and zudoze-backup-1.zip in backups, and zudoze-backup-2.zip
  // directly in kb. They count as ordinary files now that the target's folder is the parent of kb.
  EXPECT_EQ(around->kbFiles, 5u + 3u);  // and the backups folder inside it
}

TEST_F(BackupTest, WriteFailures) {
  // Sparse: one byte past what a ZIP entry holds without the large-file
  // option, and no disk space used.
  put(dir / "bigkb" / "huge.bin", "");
  // The shift is done in uintmax_t because 1 << 32 does not fit an int. The result is 4294967296,
  // while a 32-bit size field ends at 4294967295.
  fs::resize_file(dir / "bigkb" / "huge.bin", uintmax_t{1} << 32);
  // One case for each refusal: a bare file name without a folder, a folder that does not exist, a
  // path whose last part is "..", a missing Knowledge Base, and a file too large for its entry.
  struct Case {
    std::string target;
    std::optional<std::string> kb_root;
    std::string message;
  } cases[] = {
      {"zudoze-backup-1.zip", std::nullopt, "Choose where to save the backup."},
      {(dir / "nope" / "b.zip").string(), std::nullopt, "Backup folder not found: " + (dir / "nope").string()},
      {(out / "..").string(), std::nullopt, "Bad backup file name."},
      {(out / "zudoze-backup-1.zip").string(), (dir / "missing").string(),
       "Knowledge Base folder not found: " + (dir / "missing").string()},
      {(out / "zudoze-backup-1.zip").string(), (dir / "bigkb").string(), kShownLargeFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    // Each case runs plain and sealed, since both have to give the same message and leave the
    // backup folder empty.
    for (const char* pw : {"", "pw"}) {
      auto w = write_backup(c.target, "{}", c.kb_root, std::string(pw), 3, kFast);
      ASSERT_FALSE(w.ok());
      EXPECT_EQ(w.error(), c.message);
      EXPECT_TRUE(tree(out).empty());  // no partial file left
    }
  }
  // An empty root counts as no Knowledge Base at all, unlike a path that does not exist, which
  // fails in the cases above.
  auto no_kb = write_backup((out / "zudoze-backup-x.zip").string(), "{}", std::string(""), std::nullopt, std::nullopt);
  ASSERT_TRUE(no_kb.ok());
  EXPECT_EQ(no_kb->kbFiles, 0u);
}

// Covers which names count as backups, how many of them survive a write, and that the file just
// written is among the survivors.
TEST_F(BackupTest, PruningKeepsTheNewestAndTheOneJustWritten) {
  for (const char* n : {"zudoze-backup-2024-01.zip", "zudoze-backup-2024-02.zudoze", "zudoze-backup-2024-03.zip",
                        "zudoze-backup-9.part", "other.zip", "Zudoze-backup-0.zip", "zudoze-backup-0.ZIP"})
    put(out / n, "x");
  auto w = write_backup((out / "zudoze-backup-2024-04.zip").string(), "{}", std::nullopt, std::nullopt, 3);
  ASSERT_TRUE(w.ok()) << w.error();
  // With keep 3, the four matching names 2024-01 to 2024-04 lose the oldest, and .zip and .zudoze
  // files are counted together. The .part file goes as a leftover. Matching respects case, so
  // Zudoze-backup-0.zip and zudoze-backup-0.ZIP are neither counted nor deleted.
  EXPECT_EQ(tree(out), (std::vector<std::string>{"Zudoze-backup-0.zip", "other.zip", "zudoze-backup-0.ZIP",
                                                 "zudoze-backup-2024-02.zudoze", "zudoze-backup-2024-03.zip",
                                                 "zudoze-backup-2024-04.zip"}));
  // A name that sorts first (a clock set back) is still never the one pruned.
  w = write_backup((out / "zudoze-backup-2000.zip").string(), "{}", std::nullopt, std::nullopt, 1);
  ASSERT_TRUE(w.ok()) << w.error();
  // The file just written takes the single place that keep 1 allows, so even 2024-04, the newest
  // by name, is removed.
  EXPECT_TRUE(fs::exists(out / "zudoze-backup-2000.zip"));
  EXPECT_FALSE(fs::exists(out / "zudoze-backup-2024-04.zip"));
  // keep 0 prunes nothing but still clears leftovers.
  put(out / "zudoze-backup-7.zip.part", "x");
  put(out / "zudoze-backup-2024-05.zip", "x");
  w = write_backup((out / "zudoze-backup-2024-06.zip").string(), "{}", std::nullopt, std::nullopt, 0);
  ASSERT_TRUE(w.ok());
  EXPECT_FALSE(fs::exists(out / "zudoze-backup-7.zip.part"));
  EXPECT_TRUE(fs::exists(out / "zudoze-backup-2000.zip"));
  EXPECT_TRUE(fs::exists(out / "zudoze-backup-2024-05.zip"));
}

TEST_F(BackupTest, BackupFileNames) {
  // The last part of the path decides, so a leading folder does no harm. Prefix and extension are
  // compared with case, nothing is required between them, and a name that is not valid UTF-8 is
  // refused.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {{"zudoze-backup-2024.zip", true},   {"zudoze-backup-.zip", true},   {"zudoze-backup-1.zudoze", true},
               {"/a/b/zudoze-backup-1.zip", true}, {"zudoze-backup-1.ZIP", false}, {"Zudoze-backup-1.zip", false},
               {"zudoze-backup-1.json", false},    {"zudoze-backup", false},       {"zudoze-backup-\xff.zip", false}};
  for (const auto& c : cases) EXPECT_EQ(is_backup_file_name(c.name), c.ok) << c.name;
}

TEST_F(BackupTest, ReadFailures) {
  make_zip(out / "nomanifest.zip", {{"kb/a.md", "x"}});
  // A lone 0xE9 is an accented letter in Latin-1, but in UTF-8 it has to be followed by
  // continuation bytes, and here a quote follows.
  make_zip(out / "latin1.zip", {{"zudoze-backup.json", "{\"n\":\"caf\xe9\"}"}});
  // Compresses to a few hundred kilobytes, inflates past the manifest's cap.
  make_zip(out / "inflates.zip", {{"zudoze-backup.json", std::string((size_t{256} << 20) + 1, ' ')}});
  put(out / "text.zip", "just text, no archive");
  ASSERT_TRUE(
      write_backup((out / "sealed.zudoze").string(), "{}", std::nullopt, std::string("pw"), std::nullopt, kFast).ok());
  // An empty password gets the same answer as none, a request for one. "PW" differs from the real
  // password just in case and is reported as wrong, so a caller can tell the two situations apart
  // by the text.
  struct Case {
    fs::path path;
    std::optional<std::string> password;
    std::string message;
  } cases[] = {
      {out / "nomanifest.zip", std::nullopt, kShownNotBackup},
      {out / "latin1.zip", std::nullopt, kShownNotUtf8},
      {out / "inflates.zip", std::nullopt, kShownNotBackup},
      {out / "text.zip", std::nullopt, kShownNotBackup},
      {out / "sealed.zudoze", std::nullopt, kShownPasswordNeeded},
      {out / "sealed.zudoze", std::string(""), kShownPasswordNeeded},
      {out / "sealed.zudoze", std::string("PW"), kShownWrongPassword},
      {out / "missing.zip", std::nullopt, "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    auto r = read_backup(c.path.string(), c.password);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.message);
    // Restoring reads no manifest.
    if (c.path.filename() == "nomanifest.zip" || c.path.filename() == "latin1.zip" ||
        c.path.filename() == "inflates.zip")
      continue;
    auto k = restore_backup_kb(c.path.string(), c.password, (dir / "t").string());
    ASSERT_FALSE(k.ok());
    EXPECT_EQ(k.error(), c.message);
    EXPECT_FALSE(fs::exists(dir / "t")) << "nothing is created when the backup does not open";
  }
  // A password given for a plain archive is not an error in itself: reading goes on and fails on
  // the missing manifest, as it does without one.
  auto plain_with_password = read_backup((out / "nomanifest.zip").string(), std::string("pw"));
  EXPECT_EQ(plain_with_password.error(), kShownNotBackup);
}

TEST_F(BackupTest, RestoreOnlyIntoAnEmptyFolder) {
  ASSERT_TRUE(
      write_backup((out / "zudoze-backup-1.zudoze").string(), "{}", kb.string(), std::string("pw"), std::nullopt, kFast)
          .ok());
  put(dir / "t" / ".hidden", "mine");
  // Judged before the password is even asked for.
  auto r = restore_backup_kb((out / "zudoze-backup-1.zudoze").string(), std::nullopt, (dir / "t").string());
  ASSERT_FALSE(r.ok());
  // The backup is sealed and no password was given, so this message shows that the folder check
  // comes first. Checked later, the error would ask for the password instead.
  EXPECT_EQ(r.error(), kShownNotEmpty);
  EXPECT_EQ(tree(dir / "t"), std::vector<std::string>{".hidden"});
}

// Entries that try to leave the target folder restore nothing outside it.
TEST_F(BackupTest, ZipSlipEntriesStayInside) {
  // Mixes names that climb out with "..", absolute, drive and server paths, backslashes used as
  // separators, and a few odd names that still resolve to a place inside. The contents are
  // distinct, so a written file shows which entry it came from.
  const std::vector<std::pair<std::string, std::string>> entries = {
      {"zudoze-backup.json", "{}"}, {"../x", "1"},          {"/abs", "2"},         {"kb/../x", "3"},
      {"kb\\..\\x", "4"},           {"kb/../../x", "5"},    {"C:/x", "6"},         {"kb/a/../../../x", "7"},
      {"\\\\server\\x", "8"},       {"kb/ok.md", "fine"},   {"kb", "9"},           {"kb/sub/", ""},
      {"kb/./dot.md", "dot"},       {"kb\\win\\w.md", "w"}, {"kb/a/../b.md", "b"},
  };
  make_zip(out / "zudoze-backup-evil.zip", entries);
  // Two levels deep on purpose: one step up from the target lands in nest and two land in dir, and
  // both are inspected below.
  const fs::path target = dir / "nest" / "t";
  auto n = restore_backup_kb((out / "zudoze-backup-evil.zip").string(), std::nullopt, target.string());
  ASSERT_TRUE(n.ok()) << n.error();
  EXPECT_EQ(*n, 4u);
  EXPECT_EQ(tree(target), (std::vector<std::string>{"b.md", "dot.md", "ok.md", "win/w.md"}));
  EXPECT_TRUE(fs::is_directory(target / "sub"));
  EXPECT_EQ(tree(dir / "nest"), (std::vector<std::string>{"t/b.md", "t/dot.md", "t/ok.md", "t/win/w.md"}));
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists("/abs"));

  // The same names through kb_restore_zip (without the file "kb", which
  // would collide with the folder): everything inside, nothing out.
  auto plain_entries = entries;
  std::erase_if(plain_entries, [](const auto& e) { return e.first == "kb"; });
  make_zip(out / "evil.zip", plain_entries);
  const fs::path target2 = dir / "nest2" / "t";
  auto m = kb_restore_zip((out / "evil.zip").string(), target2.string());
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(tree(dir / "nest2"), (std::vector<std::string>{"t/kb/b.md", "t/kb/dot.md", "t/kb/ok.md", "t/kb/win/w.md",
                                                           "t/x", "t/zudoze-backup.json"}));
  // This restore keeps the kb/ prefix, so both kb/../x and its backslash form resolve to x in the
  // target. They are written in archive order and the later one, with content 4, wins.
  EXPECT_EQ(get(target2 / "x"), "4");
  // Counts entries written, not distinct files: x was written twice, so six files in the tree give
  // seven.
  EXPECT_EQ(*m, 7u);
}

TEST_F(BackupTest, KbRestoreDoesNotFollowLinksInTheTarget) {
  make_zip(out / "a.zip", {{"escape/passwd", "owned"}});
  fs::create_directories(dir / "t");
  fs::create_directories(dir / "victim");
  // The link alone already makes the target non-empty. The assertions accept any error, as long as
  // nothing is written through the link into victim.
  fs::create_directory_symlink(dir / "victim", dir / "t" / "escape");
  auto r = kb_restore_zip((out / "a.zip").string(), (dir / "t").string());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(fs::exists(dir / "victim" / "passwd"));
}

TEST_F(BackupTest, KbRestoreBasics) {
  make_zip(out / "a.zip", {{"notes/", ""}, {"notes/one.md", "new"}, {"two.md", "2"}});
  auto r = kb_restore_zip((out / "a.zip").string(), (dir / "t").string());
  ASSERT_TRUE(r.ok()) << r.error();
  // The archive has three entries, but the folder entry notes/ does not count as a restored file.
  EXPECT_EQ(*r, 2u);
  EXPECT_EQ(get(dir / "t" / "notes" / "one.md"), "new");
  EXPECT_EQ(get(dir / "t" / "two.md"), "2");

  ASSERT_TRUE(write_backup((out / "zudoze-backup-1.zudoze").string(), "{}", std::nullopt, std::string("pw"),
                           std::nullopt, kFast)
                  .ok());
  auto sealed = kb_restore_zip((out / "zudoze-backup-1.zudoze").string(), (dir / "new").string());
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error(), "Not a zip archive");
  // The target folder is created before the archive is opened, so it remains after this failure.
  // restore_backup_kb differs here: it creates nothing when the backup does not open.
  EXPECT_TRUE(fs::is_directory(dir / "new"));
}

// An archive's older copy must never replace a newer note: a folder that
// holds anything, a hidden file or an empty folder too, is refused untouched.
TEST_F(BackupTest, KbRestoreOnlyIntoAnEmptyFolder) {
  make_zip(out / "a.zip", {{"notes/one.md", "old copy"}, {"two.md", "2"}});
  struct Case {
    const char* name;
    std::vector<std::string> files;
  } cases[] = {
      {"a newer note of the same name", {"notes/one.md"}},
      {"another note", {"keep.md"}},
      {"a hidden file", {".hidden"}},
  };
  // Numbers the targets t0, t1 and t2, so that no case finds the files of an earlier one.
  int n = 0;
  for (const auto& c : cases) {
    const fs::path target = dir / ("t" + std::to_string(n++));
    for (const auto& f : c.files) put(target / f, "newer");
    auto r = kb_restore_zip((out / "a.zip").string(), target.string());
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_EQ(r.error(), kShownNotEmpty) << c.name;
    EXPECT_EQ(tree(target), c.files) << c.name;
    for (const auto& f : c.files) EXPECT_EQ(get(target / f), "newer") << c.name;
  }
  // Built apart from the table because tree() does not list empty folders and the table describes
  // its cases by files.
  fs::create_directories(dir / "only-a-folder" / "sub");
  auto r = kb_restore_zip((out / "a.zip").string(), (dir / "only-a-folder").string());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kShownNotEmpty);
  EXPECT_FALSE(fs::exists(dir / "only-a-folder" / "two.md"));
}

// A damaged entry fails the restore and leaves nothing behind: no file is
// put in place before its content has been read in full.
TEST_F(BackupTest, KbRestoreOfADamagedEntryKeepsTheOldNote) {
  const std::string fresh = "new content of the note, stored as it is";
  {
    int ze = 0;
    zip_t* za = zip_open((out / "bad.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
    ASSERT_NE(za, nullptr);
    // The last argument 0 leaves the buffer with the caller. libzip reads it no earlier than it
    // needs to, in zip_close at the latest, so fresh has to outlive the archive handle.
    zip_source_t* src = zip_source_buffer(za, fresh.data(), fresh.size(), 0);
    zip_int64_t i = zip_file_add(za, "one.md", src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0);
    // Stored without compression so that the text appears unchanged in the file and can be found
    // and altered below.
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
    ASSERT_EQ(zip_close(za), 0);
  }
  std::string bytes = get(out / "bad.zip");
  size_t at = bytes.find(fresh);
  ASSERT_NE(at, std::string::npos);
  // Turns the c of content into X. The length stays the same, so the offsets and sizes in the
  // archive still hold and the damage shows up only when the content is read and its checksum
  // compared.
  bytes[at + 4] = 'X';  // the stored checksum no longer matches
  put(out / "bad.zip", bytes);

  auto r = kb_restore_zip((out / "bad.zip").string(), (dir / "t").string());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(tree(dir / "t"), std::vector<std::string>{});
}

// Notes are deflated side by side, more of them than are held at once: each
// entry still holds its own note, in walk order, deflated, the empty one too.
TEST_F(BackupTest, KbBackupZipOfManyNotesKeepsEachNote) {
  // Clears the fixture's notes so that the archive has exactly 300 entries. The links are removed
  // as links, without touching what they point to.
  fs::remove_all(kb);
  std::map<std::string, std::string> notes;
  for (int i = 0; i < 300; ++i) {
    const std::string name = "f" + std::to_string(i % 7) + "/n" + std::to_string(i) + ".md";
    // Lengths vary below 5000 letters and the number at the end makes each text unique, so swapped
    // entries would be noticed. For i = 136 the note f3/n136.md gets 5032 % 5000 = 32 times the
    // letter g, then " note 136". Note 5 is the empty one.
    notes[name] = i == 5 ? std::string()
                         : std::string(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26)) + " note " +
                               std::to_string(i);
    put(kb / name, notes[name]);
  }
  ASSERT_TRUE(kb_backup_zip(kb.string(), out.string(), "zudoze-kb-backup-many.zip", 0).ok());
  const fs::path zip = out / "zudoze-kb-backup-many.zip";
  int ze = 0;
  // ZIP_CHECKCONS has libzip compare the archive's headers with each other on opening, so an
  // inconsistent archive fails here instead of at a single entry.
  zip_t* za = zip_open(zip.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  ASSERT_NE(za, nullptr) << ze;
  ASSERT_EQ(zip_get_num_entries(za, 0), 300);
  for (zip_int64_t i = 0; i < 300; ++i) {
    zip_stat_t st;
    ASSERT_EQ(zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st), 0);
    EXPECT_EQ(st.comp_method, ZIP_CM_DEFLATE) << st.name;
  }
  // Closes the archive without writing anything back.
  zip_discard(za);
  for (const auto& [name, text] : notes) EXPECT_EQ(zip_read(zip, name), text) << name;
}

// What a killed save, export or restore left beside the notes is the app's
// own work, not a note: a Knowledge Base archive leaves it out.
TEST_F(BackupTest, KbBackupLeavesOutTheAppsWorkFiles) {
  // The patterns have to match in subfolders as well as at the top, and a work folder takes
  // everything inside it along, even a plain x.md.
  for (const char* n : {".zudoze-0123456789abcdef.tmp", "a/.zudoze-export-0123.pdf", "a/note.md.part",
                        ".zudoze-restore-0123.part/x.md"})
    put(kb / n, "left over");
  ASSERT_TRUE(kb_backup_zip(kb.string(), out.string(), "zudoze-kb-backup-3.zip", 0).ok());
  auto names = zip_names(out / "zudoze-kb-backup-3.zip");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".dot/x.md", ".h", "A.md", "a/z.md", "b.md"}));
}

TEST_F(BackupTest, KbBackupZip) {
  for (const char* n :
       {"zudoze-kb-backup-1.zip.part", "download.part", "zudoze-autobackup-1.json.part", "zudoze-kb-backup-2.zip.PART"})
    put(out / n, "x");
  ASSERT_TRUE(kb_backup_zip(kb.string(), out.string(), "zudoze-kb-backup-2025.zip", 0).ok());
  auto names = zip_names(out / "zudoze-kb-backup-2025.zip");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".dot/x.md", ".h", "A.md", "a/z.md", "b.md"}));
  EXPECT_EQ(zip_read(out / "zudoze-kb-backup-2025.zip", "a/z.md"), "zed");
  // Only the leftover of this kind of archive is cleared. A foreign download, the leftover of
  // another backup kind and a name ending in .PART all stay.
  EXPECT_EQ(tree(out), (std::vector<std::string>{"download.part", "zudoze-autobackup-1.json.part",
                                                 "zudoze-kb-backup-2.zip.PART", "zudoze-kb-backup-2025.zip"}));

  // An empty Knowledge Base still gives a valid archive.
  fs::create_directories(dir / "empty");
  ASSERT_TRUE(kb_backup_zip((dir / "empty").string(), out.string(), "zudoze-kb-backup-2020.zip", 0).ok());
  int ze = 0;
  zip_t* za = zip_open((out / "zudoze-kb-backup-2020.zip").c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &ze);
  ASSERT_NE(za, nullptr) << ze;
  EXPECT_EQ(zip_get_num_entries(za, 0), 0);
  zip_discard(za);

  for (const char* n : {"zudoze-kb-backup-2021.zip", "zudoze-kb-backup-2022.zip", "zudoze-kb-backup-2023.zip"})
    put(out / n, "x");
  // Six archives now carry matching names, 2020 to 2025, and keep 3 removes 2020, 2021 and 2022.
  ASSERT_TRUE(kb_backup_zip(kb.string(), out.string(), "zudoze-kb-backup-2024.zip", 3).ok());
  auto listed = kb_list_backups(out.string());
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> listed_names;
  for (auto& b : *listed) listed_names.push_back(b.name);
  // Newest goes by name, not by time of writing: 2025 was written before all the others and still
  // survives and leads the list.
  EXPECT_EQ(listed_names, (std::vector<std::string>{"zudoze-kb-backup-2025.zip", "zudoze-kb-backup-2024.zip",
                                                    "zudoze-kb-backup-2023.zip"}));
  EXPECT_TRUE(fs::exists(out / "download.part"));

  // The backslash forms are refused on every platform, even though a backslash is an ordinary
  // character in a Linux file name.
  struct Case {
    std::string root, folder, filename, message;
  } cases[] = {
      {(dir / "no").string(), out.string(), "zudoze-kb-backup-1.zip", "KB folder not found: " + (dir / "no").string()},
      {kb.string(), (dir / "no").string(), "zudoze-kb-backup-1.zip",
       "Backup folder not found: " + (dir / "no").string()},
      {kb.string(), out.string(), "../zudoze-kb-backup-1.zip", kShownBadName},
      {kb.string(), out.string(), "sub/zudoze-kb-backup-1.zip", kShownBadName},
      {kb.string(), out.string(), "..\\zudoze-kb-backup-1.zip", kShownBadName},
      {kb.string(), out.string(), "..", kShownBadName},
      {kb.string(), out.string(), "", kShownBadName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filename);
    auto st = kb_backup_zip(c.root, c.folder, c.filename, 0);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), c.message);
  }
  // The folder out lies directly in dir, so this is where the name starting with "../" would have
  // ended up.
  EXPECT_FALSE(fs::exists(dir / "zudoze-kb-backup-1.zip"));
}

TEST_F(BackupTest, ListingsAndRotatingBackups) {
  // A folder that does not exist lists as empty and is not an error, whereas writing into one
  // fails, as the end of this test shows.
  auto none = list_backup_files((dir / "missing").string());
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(kb_list_backups((dir / "missing").string())->empty());

  for (const char* n : {"zudoze-autobackup-1.json", "zudoze-autobackup-2.json", "zudoze-autobackup-3.json",
                        "zudoze-autobackup-4.json", "zudoze-autobackup-9.json.part", "zudoze-autobackup-1.zip",
                        "zudoze-backup-1.json", "Zudoze-backup-1.zip", "zudoze-backup-1.zip", "zudoze-backup-2.zudoze"})
    put(out / n, "x");
  // With keep 2, the .json files 5 and 4 stay and 3, 2 and 1 go. The other names in the folder are
  // not counted against the limit.
  ASSERT_TRUE(write_rotating_backup(out.string(), "zudoze-autobackup-5.json", "{\"n\":5}", 2).ok());
  EXPECT_EQ(get(out / "zudoze-autobackup-5.json"), "{\"n\":5}");
  EXPECT_FALSE(fs::exists(out / "zudoze-autobackup-9.json.part"));
  EXPECT_FALSE(fs::exists(out / "zudoze-autobackup-3.json"));
  EXPECT_TRUE(fs::exists(out / "zudoze-autobackup-4.json"));

  // Equal times order by name, descending.
  const fs::file_time_type t = fs::last_write_time(out / "zudoze-backup-1.zip");
  // Gives all files one time so that names decide, then moves zudoze-backup-1.zip an hour ahead.
  // It has to come first, although by descending name zudoze-backup-2.zudoze would precede it.
  for (auto& e : fs::directory_iterator(out)) fs::last_write_time(e.path(), t);
  fs::last_write_time(out / "zudoze-backup-1.zip", t + std::chrono::hours(1));
  auto listed = list_backup_files(out.string());
  ASSERT_TRUE(listed.ok());
  std::vector<std::string> names;
  for (auto& b : *listed) names.push_back(b.name);
  // The files zudoze-autobackup-1.zip, zudoze-backup-1.json and Zudoze-backup-1.zip are still in
  // the folder but not listed: each prefix goes with its own extensions, and case counts.
  EXPECT_EQ(names, (std::vector<std::string>{"zudoze-backup-1.zip", "zudoze-backup-2.zudoze",
                                             "zudoze-autobackup-5.json", "zudoze-autobackup-4.json"}));
  EXPECT_EQ((*listed)[0].size, 1u);
  Json j = (*listed)[0];
  // Compares the first nine characters, which holds the conversion to having name as its first
  // key.
  EXPECT_EQ(j.dump().substr(0, 9), "{\"name\":\"");

  for (const char* bad : {"../zudoze-autobackup-x.json", "a/b.json", "a\\b.json", ".."}) {
    auto st = write_rotating_backup(out.string(), bad, "x", 0);
    ASSERT_FALSE(st.ok()) << bad;
    EXPECT_EQ(st.error(), kShownBadName);
  }
  EXPECT_EQ(write_rotating_backup((dir / "no").string(), "a.json", "x", 0).error(),
            "Backup folder not found: " + (dir / "no").string());
}

}  // namespace
}  // namespace zudoze::backup

namespace zudoze::backup {
namespace {

using namespace testing;

// A restore killed midway (here by the file size limit, at the one large
// note after many small ones) leaves the target as it was, and the same
// restore run again fills it; the next start clears the staging left.
TEST(KbRestoreKilled, LeavesTheTargetEmptyAndCanBeRunAgain) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 40; ++i) entries.push_back({"notes/n" + std::to_string(i) + ".md", "small note"});
  // At 64 KiB this is the one note above the child's 16 KiB limit, and it comes last, so forty
  // small notes are unpacked before the process dies.
  entries.push_back({"notes/zz-large.md", pattern(64 * 1024)});
  make_zip(dir / "a.zip", entries);
  const fs::path journal = dir / "journal";
  fs::create_directories(journal);
  set_write_journal_dir(journal);
  // The journal folder is process-wide state. The guard resets it on every way out, a failed
  // ASSERT included, and it is destroyed before dir, so the setting never outlives the folder.
  struct Reset {
    ~Reset() { set_write_journal_dir({}); }
  } reset;
  struct Runner {
    const char* name;
    Result<uint64_t> (*run)(const fs::path& zip, const fs::path& target);
  } runners[] = {
      {"kb_restore_zip",
       [](const fs::path& zip, const fs::path& target) { return kb_restore_zip(zip.string(), target.string()); }},
  };
  for (const auto& r : runners) {
    SCOPED_TRACE(r.name);
    const fs::path target = dir / "restored" / "t";
    // The restore runs in a child because the limit and the signal would otherwise hit the test
    // process itself.
    const pid_t pid = ::fork();
    if (pid == 0) {
      // A write past this limit raises SIGXFSZ, which ends the process by default. Should the
      // restore return after all, _exit leaves without running destructors, so the child cannot
      // delete the temporary folder the parent still uses.
      struct rlimit lim {
        16 * 1024, 16 * 1024
      };
      ::setrlimit(RLIMIT_FSIZE, &lim);
      (void)r.run(dir / "a.zip", target);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that exited normally would make the checks below meaningless, so the test stops here
    // in that case.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the restore was not stopped midway";
    EXPECT_EQ(tree(target), std::vector<std::string>{});
    // Runs before any recovery, so what the killed run left behind must not count as content of
    // the target or block a second attempt.
    auto again = r.run(dir / "a.zip", target);
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, 41u);
    EXPECT_EQ(tree(target).size(), 41u);
    // The one item is the staging of the killed run; the completed run leaves nothing to recover.
    // The checks after it confirm that recovery kept all 41 restored files, left nothing beside
    // the target and emptied the journal.
    EXPECT_EQ(recover_write_journal().removed, 1);
    EXPECT_EQ(tree(dir / "restored").size(), 41u);
    EXPECT_TRUE(fs::is_empty(journal));
  }
}

}  // namespace
}  // namespace zudoze::backup
