/*
 * Exercises the limits on what the page may read, write and fetch. A path comes within reach when
 * a dialog answers with it or allow_path() is called; file commands sent through a Rig then
 * succeed, or fail with a forbidden-path error. The fixture builds a small tree in a temporary
 * folder, of which a test grants one part and probes the rest. URLs are checked against the scopes
 * that the access list returns for the http command.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/fs.h"
#include "host/core/plugin_scope.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::Rig;
using testing::TempDir;

// Binary mode keeps the bytes as given, which the test with invalid text needs.
void put(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string forbidden(const std::string& path) { return "forbidden path: " + path; }

// secret.txt and other lie beside notes, so a path that climbs out of notes lands on a file that
// exists, and its refusal cannot be put down to a missing file.
class FileScope : public ::testing::Test {
 protected:
  void SetUp() override {
    put(dir / "notes/a.md", "alpha");
    put(dir / "notes/sub/b.md", "beta");
    put(dir / "notes/.hidden.md", "hidden");
    put(dir / "secret.txt", "secret");
    put(dir / "other/c.md", "gamma");
  }
  testing::Answer read(const std::string& path) { return rig.call("plugin:fs|read_text_file", {{"path", path}}); }
  // The answer has to be queued before the call that opens the dialog. The options matter to the
  // grant as well: directory and recursive decide how far below the picked path it reaches.
  void pick(nlohmann::json answer, nlohmann::json options = nlohmann::json::object()) {
    rig.desktop.queue_dialog_answer(answer);
    auto a = rig.call("plugin:dialog|open", {{"options", options}});
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.value, answer);
  }

  TempDir dir;
  Rig rig;
};

TEST_F(FileScope, NothingIsReadableBeforeTheUserPicksIt) {
  auto a = read(dir / "notes/a.md");
  EXPECT_EQ(a.error(), forbidden(dir / "notes/a.md"));
  EXPECT_EQ(read("notes/a.md").error(), forbidden("notes/a.md"));
  EXPECT_EQ(read("").error(), forbidden(""));
}

TEST_F(FileScope, APickedFileAndNothingElse) {
  pick(dir / "notes/a.md");
  auto a = read(dir / "notes/a.md");
  ASSERT_TRUE(a.ok) << a.error();
  EXPECT_EQ(a.value, "alpha");
  // The same file by another spelling.
  EXPECT_EQ(read(dir.path().string() + "/notes/./sub/../a.md").value, "alpha");
  // Paths are resolved before they are compared: notes/a.md/../../secret.txt comes down to
  // secret.txt, although its text begins with the picked path.
  for (const std::string p :
       {dir / "notes/sub/b.md", dir / "secret.txt", dir / "notes/a.md/../../secret.txt", dir / "notes"})
    EXPECT_EQ(read(p).error(), forbidden(p)) << p;
}

TEST_F(FileScope, APickedFolderRecursivelyWithEverythingBelowIt) {
  pick(dir / "notes", {{"directory", true}, {"recursive", true}});
  EXPECT_EQ(read(dir / "notes/a.md").value, "alpha");
  EXPECT_EQ(read(dir / "notes/sub/b.md").value, "beta");
  EXPECT_EQ(read(dir / "notes/.hidden.md").value, "hidden");
  // notes-x begins with the same letters as notes, so a plain comparison of text would let it in.
  // It does not exist, and the answer is still the forbidden one.
  const std::vector<std::string> outside = {
      dir / "notes/../secret.txt", dir / "notes/sub/../../secret.txt",
      dir / "notes/../other/c.md", dir / "notes-x/a.md",
      dir.path().string(),
  };
  for (const auto& p : outside) EXPECT_EQ(read(p).error(), forbidden(p)) << p;
}

TEST_F(FileScope, APickedFolderWithoutRecursionCoversItsOwnEntriesOnly) {
  pick(nlohmann::json::array({dir / "notes"}), {{"directory", true}, {"multiple", true}});
  EXPECT_EQ(read(dir / "notes/a.md").value, "alpha");
  EXPECT_EQ(read(dir / "notes/sub/b.md").error(), forbidden(dir / "notes/sub/b.md"));
}

TEST_F(FileScope, ALinkInsideAPickedFolderDoesNotLeadOut) {
  std::filesystem::create_symlink(dir / "secret.txt", dir / "notes/link.txt");
  std::filesystem::create_directory_symlink(dir / "other", dir / "notes/linked-folder");
  pick(dir / "notes", {{"directory", true}, {"recursive", true}});
  // Both links lie inside the grant; it is their targets outside it that decide the refusal.
  EXPECT_EQ(read(dir / "notes/link.txt").error(), forbidden(dir / "notes/link.txt"));
  EXPECT_EQ(read(dir / "notes/linked-folder/c.md").error(), forbidden(dir / "notes/linked-folder/c.md"));
}

TEST_F(FileScope, ACancelledDialogAddsNothing) {
  // No answer is queued, which stands for a cancel: the call succeeds with null.
  auto a = rig.call("plugin:dialog|open", {{"options", nlohmann::json::object()}});
  ASSERT_TRUE(a.ok);
  EXPECT_TRUE(a.value.is_null());
  EXPECT_EQ(read(dir / "notes/a.md").error(), forbidden(dir / "notes/a.md"));
}

TEST_F(FileScope, ASavePickMayBeWrittenThenRead) {
  std::string target = dir / "other/new.md";
  rig.desktop.queue_dialog_answer(target);
  // The target does not exist yet, so the grant is for a path that the write then creates.
  auto s = rig.call("plugin:dialog|save", {{"options", {{"defaultPath", target}}}});
  ASSERT_TRUE(s.ok);
  auto w = rig.call("plugin:fs|write_text_file", {{"path", target}, {"data", "written\n"}});
  ASSERT_TRUE(w.ok) << w.error();
  EXPECT_EQ(read(target).value, "written\n");
  // Appending keeps what is there.
  ASSERT_TRUE(
      rig.call("plugin:fs|write_text_file", {{"path", target}, {"data", "more"}, {"options", {{"append", true}}}}).ok);
  EXPECT_EQ(read(target).value, "written\nmore");
  // The neighbour stays out of reach, for writing too.
  auto other = rig.call("plugin:fs|write_text_file", {{"path", dir / "other/c.md"}, {"data", "x"}});
  EXPECT_EQ(other.error(), forbidden(dir / "other/c.md"));
  // Read straight from disk, past the host, to see that the refused write left the file alone.
  EXPECT_EQ(*read_file(dir / "other/c.md"), "gamma");
}

// A dangling link inside a granted folder, pointing outside: appending with
// "create" must neither create nor write the file it names.
TEST_F(FileScope, AppendingThroughADanglingLinkCreatesNothingOutside) {
  rig.plugins->allow_path(dir / "notes", true);
  std::filesystem::path outside = dir / "other/created.md";
  // The folder other exists, so following the link with create set would really make created.md.
  std::filesystem::create_symlink(outside, dir / "notes/link.md");
  std::string link = dir / "notes/link.md";
  auto a = rig.call("plugin:fs|write_text_file",
                    {{"path", link}, {"data", "x"}, {"options", {{"append", true}, {"create", true}}}});
  EXPECT_FALSE(a.ok);
  EXPECT_FALSE(std::filesystem::exists(outside));
  // A plain file of the folder still takes appends.
  ASSERT_TRUE(rig.call("plugin:fs|write_text_file",
                       {{"path", dir / "notes/a.md"}, {"data", "+"}, {"options", {{"append", true}}}})
                  .ok);
  EXPECT_EQ(*read_file(dir / "notes/a.md"), "alpha+");
}

TEST_F(FileScope, ADroppedFolderJoinsTheScope) {
  rig.plugins->allow_path(dir / "other", true);
  EXPECT_EQ(read(dir / "other/c.md").value, "gamma");
  rig.plugins->allow_path(dir / "secret.txt", true);
  EXPECT_EQ(read(dir / "secret.txt").value, "secret");
}

TEST_F(FileScope, ReadFailuresNameTheFileAndInvalidTextIsReplaced) {
  // With the whole folder granted, a missing file gives the system's error instead of the
  // forbidden one.
  rig.plugins->allow_path(dir.path().string(), true);
  auto missing = read(dir / "nope.md");
  EXPECT_NE(missing.error().find(dir / "nope.md"), std::string::npos) << missing.error();
  EXPECT_NE(missing.error().find("(os error 2)"), std::string::npos) << missing.error();
  // E9 opens a UTF-8 sequence that is not continued, so it is replaced by U+FFFD, whose bytes are
  // EF BF BD.
  put(dir / "latin1.txt", "caf\xE9");
  EXPECT_EQ(read(dir / "latin1.txt").value, "caf\xEF\xBF\xBD");
  auto no_path = rig.call("plugin:fs|read_text_file", nlohmann::json::object());
  EXPECT_EQ(no_path.error(),
            "invalid args `path` for command `read_text_file`: command read_text_file missing required key path");
}

struct UrlCase {
  std::string url;
  bool allowed;
};

// The scheme decides: port, user part and query make no difference, and capitals in the scheme are
// accepted. The error repeats the URL as it was sent.
TEST(UrlScope, AdmitsHttpAndHttpsOnly) {
  auto scopes = Authority::builtin().check("plugin:http|fetch", CallOrigin{});
  ASSERT_TRUE(scopes.has_value());
  const std::vector<UrlCase> cases = {
      {"https://example.com/img.png", true},
      {"http://127.0.0.1:8080/a/b?c=d#e", true},
      {"HTTPS://Example.COM/x", true},
      {"https://user:pw@host.example:8443/", true},
      {"file:///etc/passwd", false},
      {"ftp://files.example/a.png", false},
      {"javascript:alert(1)", false},
      {"data:image/png;base64,AAAA", false},
      {"not a url", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto s = check_url_scope(*scopes, c.url);
    EXPECT_EQ(s.ok(), c.allowed) << c.url;
    if (!c.allowed) {
      EXPECT_EQ(s.error(), "url not allowed on the configured scope: " + c.url);
    }
  }
  // An empty list of scopes admits nothing, rather than everything.
  EXPECT_FALSE(check_url_scope({}, "https://example.com/").ok());
}

// The refusal comes from fetch itself, before there is a request id to send.
TEST(UrlScope, TheFetchCommandRefusesOtherSchemes) {
  Rig rig;
  auto a = rig.call("plugin:http|fetch", {{"clientConfig", {{"method", "GET"}, {"url", "ftp://files.example/a"}}}});
  EXPECT_EQ(a.error(), "url not allowed on the configured scope: ftp://files.example/a");
}

}  // namespace
}  // namespace zudoze::host
