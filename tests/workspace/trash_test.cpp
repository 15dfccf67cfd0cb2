// The desktop trash through GIO. HOME and XDG_DATA_HOME point into a test
// folder before anything in the process asks GLib for them (GLib keeps the
// first answer), so the user's real trash is never touched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/linux.h"
#include "workspace/files.h"
#include "ws_fixture.h"

namespace ws = zudoze::workspace;
namespace fs = std::filesystem;

namespace {

// Owns the temporary home and points both variables at it. The folder lives until the process
// ends, because all tests here share one trash.
struct TrashHome {
  fs::path root;
  TrashHome() {
    root = zudoze::testing::make_temp_dir("zudoze-trash-home");
    fs::create_directories(root / "data");
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  }
  ~TrashHome() {
    std::error_code ec;
    // The error code form does not throw, which matters in a destructor.
    fs::remove_all(root, ec);
  }
};
// The local static is built on the first call, so the order in which globals are initialised does
// not matter.
TrashHome& trash_home() {
  static TrashHome home;
  return home;
}
// Before main: no test may reach GLib first.
const bool kTrashHomeReady = (trash_home(), true);

class Trash : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own folder for its items. It lies below the test home, so items and trash
    // share a file system and GIO uses the home trash.
    items_ = trash_home().root / ("items-" + std::to_string(counter_++));
    fs::create_directories(items_);
    trash_ = zudoze::platform::make_desktop_trash();
  }
  fs::path trash_files() const { return trash_home().root / "data" / "Trash" / "files"; }
  std::string make(const std::string& rel, const std::string& content) {
    const fs::path p = items_ / rel;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(zudoze::write_file_atomic(p, content).ok());
    return p.string();
  }
  static inline int counter_ = 0;
  fs::path items_;
  std::unique_ptr<zudoze::platform::Trash> trash_;
};

TEST_F(Trash, FilesAndFoldersGoToTheTrash) {
  ASSERT_TRUE(kTrashHomeReady);
  // The trash is shared and not emptied between tests, so item names differ from test to test. A
  // name already in the trash would be stored under another one and the path checks below would
  // fail.
  const std::string f = make("note-to-trash.md", "bye");
  ASSERT_TRUE(ws::file_delete(trash_.get(), f).ok());
  EXPECT_FALSE(fs::exists(f));
  EXPECT_EQ(zudoze::testing::file_text((trash_files() / "note-to-trash.md").string()), "bye");
  // The desktop trash keeps a record beside each item, which is what makes restoring possible.
  EXPECT_TRUE(fs::exists(trash_home().root / "data" / "Trash" / "info" / "note-to-trash.md.trashinfo"));

  make("folder-to-trash/inner.md", "in");
  ASSERT_TRUE(ws::file_delete(trash_.get(), (items_ / "folder-to-trash").string()).ok());
  EXPECT_FALSE(fs::exists(items_ / "folder-to-trash"));
  EXPECT_TRUE(fs::exists(trash_files() / "folder-to-trash" / "inner.md"));
}

TEST_F(Trash, MissingPathsAndBrokenLinksAreNotThere) {
  const std::string missing = (items_ / "missing.md").string();
  EXPECT_EQ(ws::file_delete(trash_.get(), missing).error(), "Path does not exist: " + missing);
  const std::string link = (items_ / "broken").string();
  // The link itself exists but its target does not. The check follows the link, so it is reported
  // as not there, and the link must be left alone.
  ASSERT_EQ(::symlink("/nonexistent/target", link.c_str()), 0);
  EXPECT_EQ(ws::file_delete(trash_.get(), link).error(), "Path does not exist: " + link);
  EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(Trash, AnItemThatCannotBeTrashedStaysWhereItWas) {
  // A plain file where the trash folder belongs: GIO cannot make the trash.
  const fs::path trash_dir = trash_home().root / "data" / "Trash";
  const fs::path saved = trash_home().root / "data" / "Trash.saved";
  std::error_code ec;
  fs::rename(trash_dir, saved, ec);  // absent when no test trashed anything yet
  // Remembers whether there was a trash to put back; the rename fails when none existed yet.
  const bool had_trash = !ec;
  ASSERT_TRUE(zudoze::write_file_atomic(trash_dir, "").ok());
  const std::string f = make("stays.md", "still here");
  auto r = ws::file_delete(trash_.get(), f);
  // The trash is restored before the assertions, because a failing ASSERT leaves the test at once
  // and later tests would find the blocking file.
  fs::remove(trash_dir, ec);
  if (had_trash) fs::rename(saved, trash_dir, ec);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  EXPECT_EQ(zudoze::testing::file_text(f), "still here");
}

TEST_F(Trash, NoTrashAtAll) {
  const std::string f = make("kept.md", "k");
  // Without a trash the call must fail rather than delete the file for good.
  EXPECT_FALSE(ws::file_delete(nullptr, f).ok());
  EXPECT_TRUE(fs::exists(f));
}

}  // namespace
