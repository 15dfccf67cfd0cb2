// Saving where no temporary file can be made beside the note (a read-only
// folder), or into a note the user may not write: the old text must survive
// a full disk and a process killed mid-write.
#include "common/write_journal.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/fs.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace zudoze {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string lines(int count, std::string_view word) {
  std::string out;
  for (int i = 0; i < count; ++i) out += std::string(word) + " line " + std::to_string(i) + "\n";
  return out;
}

std::string slurp(const fs::path& p) {
  auto r = read_file(p);
  return r ? *r : "<unreadable>";
}

// Runs `body` in a child process and reports how it ended: "exit N" or
// "signal N" ("" output of the body is not wanted; it stops itself).
template <class Body>
std::string in_child(Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "exit " + std::to_string(WEXITSTATUS(status));
}

struct JournalScope {
  explicit JournalScope(const fs::path& dir) {
    fs::create_directories(dir);
    set_write_journal_dir(dir);
  }
  ~JournalScope() {
    set_write_journal_dir({});
    set_rewrite_step_hook(nullptr);
  }
};

TEST(WriteFileAtomic, ReadOnlyNoteIsNotWrittenEvenByRoot) {
  TempDir dir("ro-note");
  const fs::path note = dir.file("ro.md", "kept\n");
  ::chmod(note.c_str(), 0444);
  auto s = write_file_atomic(note, "replaced\n");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().rfind("Read-only file: ", 0), 0u) << s.error();
  EXPECT_EQ(slurp(note), "kept\n");
  struct stat st {};
  ::stat(note.c_str(), &st);
  EXPECT_EQ(st.st_mode & 07777, 0444u);
  // The same for an ordinary user, whom the system itself holds back.
  EXPECT_EQ(testing::as_unprivileged(dir.path(),
                                     [&]() -> std::string {
                                       auto again = write_file_atomic(note, "replaced\n");
                                       return again.ok() ? "written" : again.error().substr(0, 16);
                                     }),
            "Read-only file: ");
  EXPECT_EQ(slurp(note), "kept\n");
}

// A note in a folder its user may not add files to (so no temporary file
// can be made beside it), written by that user.
struct ReadOnlyFolder {
  TempDir dir{"ro-folder"};
  fs::path folder = dir / "rodir";
  fs::path note = folder / "note.md";
  fs::path journal = dir / "journal";
  std::string old_text = lines(800, "old");
  ReadOnlyFolder() {
    fs::create_directories(folder);
    fs::create_directories(journal);
    std::ofstream(note, std::ios::binary) << old_text;
  }
  // `write` runs as that user once the folder is closed.
  template <class Write>
  std::string run(Write write) {
    JournalScope scope(journal);
    return testing::as_unprivileged(dir.path(), [&]() -> std::string {
      ::chmod(folder.c_str(), 0555);
      return write();
    });
  }
};

TEST(WriteFileAtomic, ReadOnlyFolderRewritesInPlaceAndLeavesNothing) {
  ReadOnlyFolder f;
  const std::string next = lines(900, "new");
  EXPECT_EQ(f.run([&]() -> std::string {
    auto s = write_file_atomic(f.note, next);
    return s.ok() ? "ok" : s.error();
  }),
            "ok");
  EXPECT_EQ(slurp(f.note), next);
  EXPECT_TRUE(fs::is_empty(f.journal));
}

TEST(WriteFileAtomic, ReadOnlyFolderWithoutJournalIsRefused) {
  ReadOnlyFolder f;
  const std::string seen = testing::as_unprivileged(f.dir.path(), [&]() -> std::string {
    ::chmod(f.folder.c_str(), 0555);
    auto s = write_file_atomic(f.note, "new\n");
    return s.ok() ? "ok" : s.error();
  });
  EXPECT_EQ(seen.rfind("Read-only folder: ", 0), 0u) << seen;
  EXPECT_EQ(slurp(f.note), f.old_text);
}

// Killed while the new text goes in: the old text is whole afterwards, or
// whole again once the next start has read the journal.
TEST(WriteFileAtomic, ReadOnlyFolderKilledMidWriteKeepsOldText) {
  struct Case {
    const char* name;
    const char* stop_at;  // the rewrite's step the process dies at; null: the file size limit kills it
    bool tear;            // the kill landed while bytes were going out: half the file is rewritten
  } cases[] = {
      {"over the file size limit", nullptr, false},
      {"after the old text was kept", "kept", true},
      {"after room was made", "reserved", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadOnlyFolder f;
    const std::string next = lines(1200, "new");
    static const char* stop_at;
    stop_at = c.stop_at;
    const std::string ended = f.run([&]() -> std::string {
      return in_child([&] {
        if (stop_at) {
          set_rewrite_step_hook([](std::string_view step) {
            if (step == stop_at) ::raise(SIGKILL);
          });
        } else {
          struct rlimit lim {
            static_cast<rlim_t>(f.old_text.size() + 100), static_cast<rlim_t>(f.old_text.size() + 100)
          };
          ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        (void)write_file_atomic(f.note, next);
      });
    });
    EXPECT_EQ(ended.rfind("signal ", 0), 0u) << ended;
    if (c.tear) {
      std::fstream torn(f.note, std::ios::in | std::ios::out | std::ios::binary);
      torn.seekp(0);
      torn << next.substr(0, next.size() / 2);
    }
    const JournalScope scope(f.journal);
    recover_write_journal();
    EXPECT_EQ(slurp(f.note), f.old_text);
    EXPECT_TRUE(fs::is_empty(f.journal));
  }
}

// A small disk filled to the last block: the save fails with the system's
// message and the note keeps every line.
TEST(WriteFileAtomic, ReadOnlyFolderOnFullDiskKeepsOldText) {
  ReadOnlyFolder f;
  const fs::path disk = f.dir / "disk";
  fs::create_directories(disk);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a small disk here: " << last_os_error();
  struct Unmount {
    fs::path p;
    ~Unmount() { ::umount2(p.c_str(), MNT_DETACH); }
  } unmount{disk};
  const fs::path folder = disk / "rodir", note = folder / "note.md";
  fs::create_directories(folder);
  std::ofstream(note, std::ios::binary) << f.old_text;
  {
    std::ofstream filler(disk / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const std::string seen = f.run([&]() -> std::string {
    ::chmod(folder.c_str(), 0555);
    auto s = write_file_atomic(note, f.old_text + lines(400, "more"));
    return s.ok() ? "ok" : s.error();
  });
  EXPECT_NE(seen.find("(os error 28)"), std::string::npos) << seen;
  EXPECT_EQ(slurp(note), f.old_text);
  EXPECT_TRUE(fs::is_empty(f.journal));
}

TEST(WriteJournal, WorkFilesOfDeadRunsAreRemovedAtNextStart) {
  TempDir dir("work-files");
  const JournalScope scope(dir / "journal");
  const fs::path tmp = dir / ".zudoze-0123456789abcdef.tmp", pdf = dir / ".zudoze-export-x.pdf",
                 part = dir / "backup.zip.part", user = dir / "notes.tmp";
  for (const auto& p : {tmp, pdf, part, user}) std::ofstream(p) << "x";
  // Leftovers a killed run names in its journal; a name the app never makes
  // is not taken even when listed.
  const std::string killed = in_child([&] {
    // Never released: the process dies holding them.
    for (const auto& p : {tmp, pdf, part, user}) (void)new InFlightFile(p);
    ::raise(SIGKILL);
  });
  EXPECT_EQ(killed, "signal 9");
  const JournalRecovery r = recover_write_journal();
  EXPECT_EQ(r.removed, 3);
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_FALSE(fs::exists(pdf));
  EXPECT_FALSE(fs::exists(part));
  EXPECT_TRUE(fs::exists(user));
  EXPECT_TRUE(fs::is_empty(dir / "journal"));
  // A run still going keeps its work files.
  const fs::path mine = dir / ".zudoze-fedcba9876543210.tmp";
  std::ofstream(mine) << "x";
  InFlightFile held(mine);
  EXPECT_EQ(recover_write_journal().removed, 0);
  EXPECT_TRUE(fs::exists(mine));
}

}  // namespace
}  // namespace zudoze
