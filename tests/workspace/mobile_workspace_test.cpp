// The mobile workspace's roots and its folder listing: which entries appear,
// their plan badges and their order.
#include <gtest/gtest.h>

#include "common/file_types.h"
#include "workspace/mobile_fixture.h"
#include "workspace/mobile_workspace.h"

namespace zudoze::workspace::mobile {
namespace {

using zudoze::testing::MobileFolder;

const SupportedPath kPolicy = [](std::string_view p) { return is_supported_path(p); };

class MobileListDir : public MobileFolder {
 protected:
  // A failed listing is reported but does not stop the test, and the caller then sees an empty
  // vector. So a check for an empty result also demands that the call itself succeeded.
  std::vector<DirEntry> list(const std::filesystem::path& dir) {
    auto r = mobile_list_dir(dir.string(), kPolicy);
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? *r : std::vector<DirEntry>{};
  }
  static std::vector<std::string> names(const std::vector<DirEntry>& v) {
    std::vector<std::string> out;
    for (const auto& e : v) out.push_back(e.name);
    return out;
  }
};

TEST_F(MobileListDir, NoFolderListsAsEmpty) {
  file("note.md", "x");
  // Neither a missing path nor a plain file is an error here; both give a successful, empty
  // listing.
  EXPECT_TRUE(list(at("missing")).empty());
  EXPECT_TRUE(list(at("note.md")).empty());
}

TEST_F(MobileListDir, HiddenNamesAndRefusedFileKindsAreLeftOut) {
  folder(".hidden");
  // This name has a supported extension, so only the leading dot can keep it out, while photo.png
  // is refused for its type.
  file(".notes.md", "x");
  file("photo.png", "x");
  EXPECT_EQ(names(list(dir_)), std::vector<std::string>{});
}

TEST_F(MobileListDir, FoldersAreNotFilteredByType) {
  // A folder whose name would be refused for a file. It must stay listed, while the real
  // picture.jpg beside it is dropped.
  folder("sub/photo.png");
  file("sub/picture.jpg", "x");
  file("sub/todo.txt", "x");
  auto v = list(at("sub"));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].name, "photo.png");
  EXPECT_TRUE(v[0].is_dir);
  EXPECT_EQ(v[1].name, "todo.txt");
  EXPECT_EQ(v[1].path, (at("sub") / "todo.txt").string());
}

TEST_F(MobileListDir, PlanBadges) {
  struct Case {
    const char* name;
    std::string content;
    bool plan;
  };
  // The extension matches in any letter case, and the marker needs neither a closing fence nor a
  // line end. A space after the backticks breaks the marker, and a note that is not valid UTF-8
  // gets no badge even though the marker is in it.
  const Case cases[] = {
      {"Plan.MD", "intro\n```zudoze-plan\n{}\n```\n", true},
      {"plan.md", "```zudoze-plan", true},
      {"plan.txt", "```zudoze-plan\n", false},
      {"inline.md", "see ```zudoze-plan-ish text", true},  // any occurrence counts
      {"none.md", "``` zudoze-plan\n", false},
      {"latin1.md", std::string("caf\xE9\n```zudoze-plan\n"), false},
      {"empty.md", "", false},
  };
  for (const auto& c : cases) file(std::string("p/") + c.name, c.content);
  folder("p/folder.md");
  auto v = list(at("p"));
  // The extra one is folder.md, which has a note's extension but must carry no badge.
  ASSERT_EQ(v.size(), std::size(cases) + 1);
  for (const auto& e : v) {
    if (e.name == "folder.md") {
      EXPECT_FALSE(e.is_plan);
      continue;
    }
    // Entries are looked up by name because their order depends on modification times, which this
    // test does not set.
    const auto* c = std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return e.name == k.name; });
    ASSERT_NE(c, std::end(cases)) << e.name;
    EXPECT_EQ(e.is_plan, c->plan) << e.name;
  }
}

TEST_F(MobileListDir, FoldersFirstThenNewestFirstStableOnTies) {
  // The last argument is the modification time in seconds. older-folder at 500 still comes before
  // new.md at 3000, because time only orders entries within the folders and within the files.
  file("o/old.md", "x", 1000);
  file("o/new.md", "x", 3000);
  folder("o/older-folder", 500);
  folder("o/newer-folder", 2000);
  auto v = list(at("o"));
  EXPECT_EQ(names(v), (std::vector<std::string>{"newer-folder", "older-folder", "new.md", "old.md"}));
  EXPECT_EQ(v[0].mtime_ms, 2000000u);
  EXPECT_EQ(v[3].mtime_ms, 1000000u);
}

TEST_F(MobileListDir, MillisecondsAndTimesBeforeTheEpoch) {
  auto p = file("t/precise.md", "x");
  // 1700000000 s and 123456789 ns give 1700000000123 ms; the rest below a millisecond is cut off.
  set_mtime(p, 1700000000, 123456789);
  auto q = file("t/ancient.md", "x");
  // One day before 1970. The millisecond field is compared as unsigned, so a negative time is
  // reported as 0 rather than wrapping to a huge value that would sort first.
  set_mtime(q, -86400);
  auto v = list(at("t"));
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].name, "precise.md");
  EXPECT_EQ(v[0].mtime_ms, 1700000000123u);
  EXPECT_EQ(v[1].mtime_ms, 0u);
}

TEST_F(MobileListDir, LinkToAFolderIsNoFolder) {
  folder("real");
  folder("l");
  // The target lies outside the listed folder, so the link is the only entry. Its is_dir describes
  // the link itself, not what it points to.
  std::filesystem::create_directory_symlink(at("real"), at("l/linked"));
  auto v = list(at("l"));
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0].name, "linked");
  EXPECT_FALSE(v[0].is_dir);
}

TEST_F(MobileListDir, EntryJsonKeysInOrder) {
  DirEntry e{"a.md", "/x/a.md", false, true, 7};
  EXPECT_EQ(Json(e).dump(), R"({"name":"a.md","path":"/x/a.md","isDir":false,"isPlan":true,"mtimeMs":7})");
}

TEST_F(MobileListDir, NamesThatAreNotTextBecomeReplacementCharacters) {
  file(std::string("n/bad\xFF.md"), "x");
  auto v = list(at("n"));
  ASSERT_EQ(v.size(), 1u);
  // The single byte FF becomes U+FFFD, three bytes in UTF-8, which lets the name be written as
  // JSON.
  EXPECT_EQ(v[0].name, "bad\xEF\xBF\xBD.md");
  EXPECT_NO_THROW((void)Json(v[0]).dump());
}

using MobileRootsTest = MobileFolder;

TEST_F(MobileRootsTest, CreatesBothFoldersAndNamesThem) {
  auto r = mobile_roots(dir_);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->notes_root, (dir_ / "mobile-workspace" / "notes").string());
  EXPECT_EQ(r->kb_root, (dir_ / "mobile-workspace" / "knowledge").string());
  EXPECT_TRUE(std::filesystem::is_directory(r->notes_root));
  EXPECT_TRUE(std::filesystem::is_directory(r->kb_root));
  EXPECT_TRUE(mobile_roots(dir_).ok());  // existing folders are fine
  // The expected text is joined without escaping, so it relies on a test folder path with no
  // quotes or backslashes.
  EXPECT_EQ(Json(*r).dump(), "{\"notesRoot\":\"" + r->notes_root + "\",\"kbRoot\":\"" + r->kb_root + "\"}");
}

TEST_F(MobileRootsTest, AFileInTheWayFailsWithTheSystemText) {
  // A plain file takes the name of the parent folder, so neither root can be made below it. Linux
  // reports this as error 20, not a directory.
  file("mobile-workspace", "not a folder");
  auto r = mobile_roots(dir_);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("(os error 20)"), std::string::npos) << r.error();
}

}  // namespace
}  // namespace zudoze::workspace::mobile
