// The per-root trash: trashed names and their collisions, the index as
// stored and as read back when damaged, listing, restore, delete and empty.
#include <gtest/gtest.h>

#include "workspace/mobile_fixture.h"
#include "workspace/mobile_trash.h"

namespace zudoze::workspace::mobile {
namespace {

namespace stdfs = std::filesystem;
using zudoze::testing::MobileFolder;

class MobileTrash : public MobileFolder {
 protected:
  std::string root() const { return dir_.string(); }
  stdfs::path trash() const { return dir_ / ".trash"; }
  std::string index_text() const { return slurp(trash() / "index.json"); }

  // Moves one item to the trash at a time chosen by the test, which makes the trashed name
  // predictable. A failure is recorded here and gives an empty name.
  std::string trash_ok(const stdfs::path& p, uint64_t ms) {
    auto r = mobile_trash(root(), p.string(), ms);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::string();
  }
};

TEST(MobileTrashNames, ItemNameIsTheLastComponentOrFile) {
  struct Case {
    std::string path;
    std::string name;
  };
  // A closing slash or /. is dropped before the last part is taken. Where no name is left, as with
  // / or .., or where the name is not UTF-8, the item is called file.
  const Case cases[] = {
      {"/notes/Ideas.md", "Ideas.md"},
      {"/notes/Journal/", "Journal"},
      {"/notes/Journal/.", "Journal"},
      {"relative.md", "relative.md"},
      {"/", "file"},
      {"", "file"},
      {"/notes/..", "file"},
      {"/notes/bad\xFF.md", "file"},
  };
  for (const auto& c : cases) EXPECT_EQ(trash_item_name(c.path), c.name) << c.path;
}

// The trashed name is the time, a dash and the item's name. If that is taken, a counter from 1
// goes between them, so the second a.md at the same millisecond becomes 1700000000000-1-a.md. A
// new millisecond starts without a counter again.
TEST_F(MobileTrash, SameNameAtTheSameMillisecondGetsCountedNames) {
  const uint64_t t = 1700000000000;
  EXPECT_EQ(trash_ok(file("a.md", "one"), t), "1700000000000-a.md");
  EXPECT_EQ(trash_ok(file("a.md", "two"), t), "1700000000000-1-a.md");
  EXPECT_EQ(trash_ok(file("a.md", "three"), t), "1700000000000-2-a.md");
  EXPECT_EQ(trash_ok(file("a.md", "four"), t + 1), "1700000000001-a.md");
  EXPECT_EQ(slurp(trash() / "1700000000000-1-a.md"), "two");
  EXPECT_FALSE(stdfs::exists(at("a.md")));
}

TEST_F(MobileTrash, ADanglingLinkInTheTrashCountsAsTaken) {
  folder(".trash");
  // The target does not exist, so a check that follows links would report 5-a.md as free.
  stdfs::create_symlink(at("nowhere"), trash() / "5-a.md");
  EXPECT_EQ(pick_trashed_name(trash(), 5, "a.md"), "5-1-a.md");
}

TEST_F(MobileTrash, IndexIsACompactArrayInTrashingOrder) {
  trash_ok(file("x/b.md", "b"), 20);
  trash_ok(folder("x/Journal"), 30);
  const std::string b = at("x/b.md").string(), j = at("x/Journal").string();
  // The text is compared as a whole, which also fixes the order of the keys and the absence of
  // blanks. A folder gets the same kind of entry as a file.
  EXPECT_EQ(index_text(), "[{\"trashedName\":\"20-b.md\",\"originalPath\":\"" + b +
                              "\",\"name\":\"b.md\",\"deletedMs\":20},{\"trashedName\":\"30-Journal\","
                              "\"originalPath\":\"" +
                              j + "\",\"name\":\"Journal\",\"deletedMs\":30}]");
}

TEST_F(MobileTrash, DamagedIndexReadsAsEmptyAndIsReplacedByTheNextChange) {
  // One bad entry makes the whole index read as empty, not just that entry. The row with [] is a
  // valid empty index and must behave in the same way.
  const char* damaged[] = {
      "",
      "[]",
      "not json",
      "{}",
      "[{\"trashedName\":\"1-a\",\"originalPath\":\"/a\",\"name\":\"a\"}]",                    // key missing
      "[{\"trashedName\":\"1-a\",\"originalPath\":\"/a\",\"name\":\"a\",\"deletedMs\":-1}]",   // signed
      "[{\"trashedName\":\"1-a\",\"originalPath\":\"/a\",\"name\":\"a\",\"deletedMs\":1.5}]",  // fractional
      "[{\"trashedName\":1,\"originalPath\":\"/a\",\"name\":\"a\",\"deletedMs\":1}]",          // not a string
      "[{\"trashedName\":\"1-a\",\"trashedName\":\"1-b\",\"originalPath\":\"/a\",\"name\":\"a\",\"deletedMs\":1}]",
      "[{\"name\":\"caf\xE9\",\"trashedName\":\"1-a\",\"originalPath\":\"/a\",\"deletedMs\":1}]",  // not UTF-8
  };
  for (const char* text : damaged) {
    SCOPED_TRACE(text);
    // Each round needs a fresh trash: the 9-new.md left by the round before would turn the next
    // name into 9-1-new.md.
    stdfs::remove_all(trash());
    // The item is really in the trash, so the empty list below comes from the damaged index and
    // not from a missing item.
    file(".trash/1-a", "kept");
    file(".trash/index.json", text);
    EXPECT_TRUE(read_trash_index(trash()).empty());
    EXPECT_TRUE(mobile_list_trash(root()).empty());
    trash_ok(file("new.md", "n"), 9);
    EXPECT_EQ(index_text(), "[{\"trashedName\":\"9-new.md\",\"originalPath\":\"" + at("new.md").string() +
                                "\",\"name\":\"new.md\",\"deletedMs\":9}]");
    EXPECT_EQ(slurp(trash() / "1-a"), "kept");  // dropped from the index, not from the folder
  }
}

TEST_F(MobileTrash, IndexKeysInAnyOrderAndUnknownKeysAreAccepted) {
  // The item has to exist, because the listing leaves out entries whose item is gone. Its original
  // path need not exist.
  file(".trash/1-a", "x");
  file(".trash/index.json",
       "[{\"deletedMs\":1,\"extra\":[1,2],\"name\":\"a\",\"originalPath\":\"/a\",\"trashedName\":\"1-a\"}]");
  auto items = mobile_list_trash(root());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (TrashItem{"1-a", "/a", "a", 1}));
}

TEST_F(MobileTrash, ListingSkipsVanishedItemsAndShowsNewestFirst) {
  trash_ok(file("one.md", "1"), 100);
  trash_ok(file("two.md", "2"), 300);
  trash_ok(file("three.md", "3"), 200);
  // This has the same time as two.md, which was trashed first and must stay first in the list.
  trash_ok(file("tie.md", "t"), 300);
  stdfs::remove(trash() / "200-three.md");
  // An index entry that does not name an item inside the trash is never offered.
  auto items = read_trash_index(trash());
  // Seen from .trash, ../one.md is the file written on the next line. It does exist, so only the
  // form of its name keeps it out, and its time of 999 would have put it at the top.
  items.push_back(TrashItem{"../one.md", "/x", "x", 999});
  file("one.md", "outside");
  ASSERT_TRUE(write_trash_index(trash(), items).ok());

  std::vector<std::string> names;
  for (const auto& t : mobile_list_trash(root())) names.push_back(t.trashed_name);
  EXPECT_EQ(names, (std::vector<std::string>{"300-two.md", "300-tie.md", "100-one.md"}));
  // Four entries from trashing and the one added by hand: the vanished item and the outside name
  // are left out of the list but stay in the index.
  EXPECT_EQ(read_trash_index(trash()).size(), 5u);  // listing changes nothing
}

TEST_F(MobileTrash, ListingWithoutATrashIsEmpty) { EXPECT_TRUE(mobile_list_trash(root()).empty()); }

TEST_F(MobileTrash, RestoreToAFreePathKeepsContentAndTimes) {
  auto p = file("notes/deep/Ideas.md", "my ideas", 1234);
  const int64_t before = mtime_ns(p);
  const std::string name = trash_ok(p, 50);
  // This removes only an empty folder, which deep is once its note has moved to the trash.
  // Restoring has to create it again.
  stdfs::remove(at("notes/deep"));  // the former folder is gone too

  auto r = mobile_restore_trash(root(), name);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, p.string());
  EXPECT_EQ(slurp(p), "my ideas");
  // The time was set to 1234 seconds, far from the present, so a restore that wrote the file anew
  // would show here.
  EXPECT_EQ(mtime_ns(p), before);
  EXPECT_EQ(index_text(), "[]");
  EXPECT_FALSE(stdfs::exists(trash() / name));
}

TEST_F(MobileTrash, RestoreBesideATakenPathNeverReplacesIt) {
  struct Case {
    const char* original;
    bool is_folder;
    // With 1, "(restored)" is taken and the next name is "(restored 2)"; with 2, that one is taken
    // as well and the next is "(restored 3)".
    int extra_taken;  // how many "(restored)" names are already in use
    const char* expected;
  };
  const Case cases[] = {
      {"Ideas.md", false, 0, "Ideas (restored).md"},
      {"Journal", true, 0, "Journal (restored)"},
      {"archive.tar.gz", false, 0, "archive.tar (restored).gz"},
      {".profile", false, 0, ".profile (restored)"},
      {"Ideas.md", false, 1, "Ideas (restored 2).md"},
      {"Ideas.md", false, 2, "Ideas (restored 3).md"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // Each case has its own folder, so names left by one case are not taken in the next.
    const std::string sub = "case" + std::to_string(n++) + "/";
    const stdfs::path original = at(sub + c.original);
    if (c.is_folder) {
      file(sub + c.original + "/inner.md", "inner");
    } else {
      file(sub + c.original, "trashed");
    }
    const std::string name = trash_ok(original, 10 + n);
    // Something new takes the original path after the trashing. For a folder this is a new folder
    // of the same name with another file in it, and the two must not be merged.
    file(sub + c.original + (c.is_folder ? "/other.md" : ""), "newcomer");
    // Only the last dot starts an extension, and a leading dot does not: archive.tar.gz splits
    // into archive.tar and .gz, while .profile has no extension. The restored mark goes between
    // the two parts.
    const std::string stem = stdfs::path(c.original).stem().string();
    const std::string ext = stdfs::path(c.original).extension().string();
    if (c.extra_taken >= 1) file(sub + stem + " (restored)" + ext, "taken 1");
    if (c.extra_taken >= 2) file(sub + stem + " (restored 2)" + ext, "taken 2");

    auto r = mobile_restore_trash(root(), name);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, at(sub + c.expected).string());
    if (c.is_folder) {
      EXPECT_EQ(slurp(at(sub + c.expected + "/inner.md")), "inner");
      EXPECT_EQ(slurp(original / "other.md"), "newcomer");
    } else {
      EXPECT_EQ(slurp(at(sub + c.expected)), "trashed");
      EXPECT_EQ(slurp(original), "newcomer");
    }
    if (c.extra_taken >= 1) EXPECT_EQ(slurp(at(sub + stem + " (restored)" + ext)), "taken 1");
  }
}

TEST_F(MobileTrash, RestoreOnlyWhatTheIndexNames) {
  // The file lies in the trash but no index entry gives its original path, so there is nowhere to
  // restore it to, and it stays where it is.
  file(".trash/77-stray.md", "no entry");
  auto r = mobile_restore_trash(root(), "77-stray.md");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Item not found in trash");
  EXPECT_TRUE(stdfs::exists(trash() / "77-stray.md"));
}

TEST_F(MobileTrash, NamesOutsideTheTrashAreRefusedAndTouchNothing) {
  file("victim.md", "keep me");
  trash_ok(file("a.md", "a"), 1);
  const std::string before = index_text();
  // A name must be one plain component: slashes, backslashes, dots alone and an empty name are
  // refused.
  for (const char* bad : {"../victim.md", "..", ".", "", "sub/1-a.md", "1-a.md\\x"}) {
    SCOPED_TRACE(bad);
    auto r = mobile_restore_trash(root(), bad);
    ASSERT_FALSE(r.ok());
    // The error must differ from the one for an unknown item, which shows that the name was
    // refused for its form.
    EXPECT_NE(r.error(), "Item not found in trash");
    auto d = mobile_delete_trash(root(), bad);
    EXPECT_FALSE(d.ok());
  }
  EXPECT_EQ(slurp(at("victim.md")), "keep me");
  EXPECT_EQ(index_text(), before);
  EXPECT_TRUE(stdfs::exists(trash() / "1-a.md"));
}

TEST_F(MobileTrash, RestoreFailureLeavesTheIndexAlone) {
  const std::string name = trash_ok(file("blocked/n.md", "n"), 3);
  stdfs::remove(at("blocked"));
  // Trashing the note left blocked empty, so it can be removed and replaced by a file. The folder
  // for the restored note can then not be created.
  file("blocked", "a file where the folder was");  // the parent cannot be created
  const std::string before = index_text();
  auto r = mobile_restore_trash(root(), name);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("(os error"), std::string::npos) << r.error();
  // The entry and the item both stay, so the restore can be tried again once the path is clear.
  EXPECT_EQ(index_text(), before);
  EXPECT_TRUE(stdfs::exists(trash() / name));
}

TEST_F(MobileTrash, DeleteRemovesTheItemAndEveryEntryOfThatName) {
  const std::string kept = trash_ok(file("keep.md", "k"), 1);
  // The parent path is the folder d, so the item to delete is a folder with a file in it.
  const std::string gone = trash_ok(file("d/inner.md", "x").parent_path(), 2);
  auto items = read_trash_index(trash());
  items.push_back(items.back());  // a duplicate entry of the same name
  ASSERT_TRUE(write_trash_index(trash(), items).ok());

  ASSERT_TRUE(mobile_delete_trash(root(), gone).ok());
  EXPECT_FALSE(stdfs::exists(trash() / gone));
  auto left = read_trash_index(trash());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].trashed_name, kept);
}

// An item that is already gone counts as deleted, since otherwise its entry could never leave the
// index.
TEST_F(MobileTrash, DeletingAVanishedItemStillDropsItsEntry) {
  const std::string name = trash_ok(file("v.md", "v"), 4);
  stdfs::remove(trash() / name);
  ASSERT_TRUE(mobile_delete_trash(root(), name).ok());
  EXPECT_EQ(index_text(), "[]");
}

TEST_F(MobileTrash, DeletingALinkNeverTouchesWhatItPointsTo) {
  file("outside/precious.md", "precious");
  folder(".trash");
  // A delete that followed this link would remove the files in the folder outside the trash.
  stdfs::create_directory_symlink(at("outside"), trash() / "5-link");
  ASSERT_TRUE(mobile_delete_trash(root(), "5-link").ok());
  // symlink_status looks at the link itself. The plain check would follow it and could not tell a
  // removed link from one whose target is gone.
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(trash() / "5-link")));
  EXPECT_EQ(slurp(at("outside/precious.md")), "precious");
}

// The missing item is no error in itself. The call fails when it writes the index, because
// deleting does not create the .trash folder.
TEST_F(MobileTrash, DeleteWithoutATrashFolderFailsWithTheIndexWriteError) {
  auto r = mobile_delete_trash(root(), "1-a.md");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
}

TEST_F(MobileTrash, EmptyRemovesTheWholeTrashAndIsFineWithoutOne) {
  // There is no trash folder at this point, and emptying it still succeeds.
  EXPECT_TRUE(mobile_empty_trash(root()).ok());
  trash_ok(file("e.md", "e"), 1);
  trash_ok(folder("f"), 2);
  ASSERT_TRUE(mobile_empty_trash(root()).ok());
  EXPECT_FALSE(stdfs::exists(trash()));
  EXPECT_TRUE(mobile_list_trash(root()).empty());
}

TEST_F(MobileTrash, TrashingSomethingMissingFailsAndLeavesTheIndexAlone) {
  trash_ok(file("a.md", "a"), 1);
  const std::string before = index_text();
  auto r = mobile_trash(root(), at("missing.md").string(), 2);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "No such file or directory (os error 2)");
  // The index gains an entry only for an item that was really moved, so a failed call leaves its
  // text unchanged.
  EXPECT_EQ(index_text(), before);
}

}  // namespace
}  // namespace zudoze::workspace::mobile
