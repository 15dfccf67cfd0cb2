// This folder's rows answered through the real dispatcher, as the page and
// the test bridge see them: exact JSON texts and exact failure texts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fakes.h"
#include "platform/platform.h"
#include "ws_fixture.h"

using zudoze::Json;
using zudoze::testing::file_text;
using zudoze::testing::RecordingLauncher;
using zudoze::testing::ScriptedClipboard;
using zudoze::testing::WsAnswer;
using zudoze::testing::WsDispatcher;
using zudoze::testing::WsFolder;

namespace {

// Notes the path and reports success but leaves the file on disk, so a test sees what was asked
// for, not a removal.
class RecordingTrash : public zudoze::platform::Trash {
 public:
  zudoze::Status trash(const std::filesystem::path& p) override {
    trashed.push_back(p.string());
    return {};
  }
  std::vector<std::string> trashed;
};

// The search resumes behind the inserted text, so a replacement that itself contains `from` isn't
// expanded again. `from` must not be empty: an empty text matches everywhere and the loop would
// not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// One dispatcher call and its expected outcome. The rows of a table run in order against the same
// folder, so a row may rely on what an earlier one left there.
struct Row {
  const char* command;
  // The folder is put into the raw text before it is parsed, so its path must be valid inside a
  // JSON string as it stands.
  const char* args;  // "{d}" stands for the test folder
  bool ok;
  // "{d}" is expanded here too, in answers as well as in errors.
  std::string answer;  // ok: the exact JSON text; else the exact error text
};

class Commands : public WsFolder {
 protected:
  void SetUp() override {
    WsFolder::SetUp();
    d_.app.data_dir = dir_ / "data";
    d_.app.launcher = &launcher_;
    d_.app.clipboard = &clipboard_;
    d_.app.trash = &trash_;
    // The fixed time and the six bytes are what the file_stat row expects: 1600000000 s becomes
    // mtime_ms 1600000000000.0, with size 6.0.
    set_times(file("note.md", "hello\n"), 1600000000);
    // The explicit length keeps the zero byte; built from the bare literal, the string would end
    // before it and be empty. That zero makes read_text_file refuse the file as binary.
    file("bin.dat", std::string("\0\1", 2));
    // These names show the listing order. Sub comes first in the expected answer although A.png
    // sorts before it by name, so folders precede files; then A.png precedes b.md.
    folder("tree/Sub");
    file("tree/b.md", "");
    file("tree/A.png", "");
    // The front matter has no type or status, so the "case" and "curated" expected in
    // KnowledgeBase are the values used when they are absent. The two dates are 1704067200000 and
    // 1706745600000 in milliseconds.
    file("kb/e.md",
         "---\ntitle: Entry\ntags: [x]\ncreated: 2024-01-01T00:00:00Z\nupdated: 2024-02-01T00:00:00Z\n---\n"
         "first line\n  the kiwi line  \n");
  }

  // Compares texts, not parsed values, so key order and the difference between 6 and 6.0 count.
  // Failed expectations don't stop the table; each message names the command and its arguments.
  void check(const Row& r) {
    const std::string d = dir_.string();
    WsAnswer a = d_.call(r.command, nlohmann::json::parse(replace_all(r.args, "{d}", d)));
    const std::string want = replace_all(r.answer, "{d}", d);
    if (r.ok) {
      EXPECT_TRUE(a.ok) << r.command << " " << r.args << ": " << a.json;
      EXPECT_EQ(a.json, want) << r.command << " " << r.args;
    } else {
      EXPECT_FALSE(a.ok) << r.command << " " << r.args << ": " << a.json;
      EXPECT_EQ(a.error(), want) << r.command << " " << r.args;
    }
  }

  WsDispatcher d_;
  RecordingLauncher launcher_;
  ScriptedClipboard clipboard_;
  RecordingTrash trash_;
};

TEST_F(Commands, FilesAndFolders) {
  // The order matters: c/created.md is created, then renamed by case alone, then deleted under its
  // new name. Likewise "File already exists" and "note-1.md" need the note.md from SetUp to be
  // still in place.
  const Row rows[] = {
      {"read_text_file", R"({"path":"{d}/note.md"})", true, R"("hello\n")"},
      {"read_text_file", R"({})", false,
       "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
      {"read_text_file", R"({"path":5})", false,
       "invalid args `path` for command `read_text_file`: invalid type: integer `5`, expected a string"},
      {"read_text_file", R"({"path":"{d}/missing.md"})", false, "File does not exist: {d}/missing.md"},
      {"read_text_file", R"({"path":"{d}/tree"})", false, "Not a file: {d}/tree"},
      {"read_text_file", R"({"path":"{d}/bin.dat"})", false,
       "This looks like a binary file and can't be edited as text."},
      {"write_text_file", R"({"path":"{d}/w/new.md","content":"x"})", true, "null"},
      {"write_text_file", R"({"path":"{d}/w/new.md"})", false,
       "invalid args `content` for command `write_text_file`: command write_text_file missing required key content"},
      {"file_stat", R"({"path":"{d}/note.md"})", true, R"({"mtime_ms":1600000000000.0,"size":6.0})"},
      {"file_stat", R"({"path":"{d}/tree"})", true, "null"},
      {"file_stat", R"({"path":"{d}/missing"})", true, "null"},
      {"path_is_dir", R"({"path":"{d}/tree"})", true, "true"},
      {"path_is_dir", R"({"path":"{d}/note.md"})", true, "false"},
      {"file_create", R"({"path":"{d}/note.md","content":""})", false, "File already exists: {d}/note.md"},
      {"file_create", R"({"path":"{d}/c/created.md","content":"c"})", true, "null"},
      {"file_rename", R"({"from":"{d}/none","to":"{d}/x"})", false, "Source does not exist: {d}/none"},
      {"file_rename", R"({"from":"{d}/note.md","to":"{d}/tree"})", false, "Target already exists: {d}/tree"},
      {"file_rename", R"({"from":"{d}/c/created.md","to":"{d}/c/Created.md"})", true, "null"},
      {"file_delete", R"({"path":"{d}/none"})", false, "Path does not exist: {d}/none"},
      {"file_delete", R"({"path":"{d}/c/Created.md"})", true, "null"},
      {"folder_create", R"({"path":"{d}/tree"})", false, "Folder already exists: {d}/tree"},
      {"folder_create", R"({"path":"{d}/f/g"})", true, "null"},
      {"vault_list_files", R"({"path":"{d}/tree"})", true,
       R"({"kind":"folder","name":"tree","path":"{d}/tree","children":[)"
       R"({"kind":"folder","name":"Sub","path":"{d}/tree/Sub","children":[]},)"
       R"({"kind":"file","name":"A.png","path":"{d}/tree/A.png","editable":false},)"
       R"({"kind":"file","name":"b.md","path":"{d}/tree/b.md","editable":true}]})"},
      {"vault_list_files", R"({"path":"{d}/none"})", false, "Folder does not exist: {d}/none"},
      {"vault_list_files", R"({"path":"{d}/note.md"})", false, "Not a folder: {d}/note.md"},
      {"copy_file_into", R"({"src":"{d}/note.md","destDir":"{d}"})", true, R"("note-1.md")"},
      {"copy_file_into", R"({"src":"{d}/tree","destDir":"{d}"})", false, "Not a file: {d}/tree"},
      {"save_image_bytes", R"({"destDir":"{d}/assets","stem":"","ext":"","dataBase64":"iVBORw=="})", true,
       R"("pasted.png")"},
      {"save_image_bytes", R"({"destDir":"{d}/assets","stem":"","ext":"","dataBase64":"iVBO\nRw=="})", false,
       "Bad image data: Invalid symbol 10, offset 4."},
      {"save_image_bytes", R"({"destDir":"{d}/assets","stem":"","ext":""})", false,
       "invalid args `dataBase64` for command `save_image_bytes`: command save_image_bytes missing required key "
       "dataBase64"},
      {"write_binary_file", R"({"path":"{d}/b.bin","dataBase64":"aGk"})", false, "Bad data: Invalid padding"},
      {"write_binary_file", R"({"path":"{d}/none/b.bin","dataBase64":"aGk="})", false,
       "No such file or directory (os error 2)"},
      {"write_binary_file", R"({"path":"{d}/b.bin","dataBase64":"aGk="})", true, "null"},
      {"save_downloaded_file", R"({"path":"{d}/dl.bin","dataBase64":"a"})", false, "Bad data: Invalid input length: 1"},
      {"save_downloaded_file", R"({"path":"{d}/dl.bin","dataBase64":"Q==="})", false, "Bad data: Invalid padding"},
      {"save_downloaded_file", R"({"path":"{d}/dl.bin","dataBase64":"aGk="})", true, "null"},
  };
  for (const auto& r : rows) check(r);
  EXPECT_EQ(file_text(at("w/new.md")), "x");
  // "aGk=" decodes to "hi". The row before it sent "aGk" without padding and was refused.
  EXPECT_EQ(file_text(at("b.bin")), "hi");
  // A single entry shows that the delete of the missing path was refused before it reached the
  // trash.
  EXPECT_EQ(trash_.trashed, std::vector<std::string>{at("c/Created.md")});
}

// Names up to the file system's limit of 255 bytes: what file_create made
// can be saved again by every writing command.
TEST_F(Commands, NamesNearTheLengthLimitAreWritten) {
  // At 250 and 255 bytes there is little or no room to lengthen the name, so a writer that staged
  // its data under the full name plus a suffix would fail here: 250 + 6 is already over the limit.
  for (size_t length : {233u, 234u, 250u, 255u}) {
    SCOPED_TRACE(length);
    // ".md" takes three bytes, so the whole name is exactly `length` bytes, such as 230 + 3 = 233.
    const std::string name = std::string(length - 3, 'n') + ".md";
    const std::string path = at(name);
    // Takes args by value to add the path to its own copy. EXPECT rather than ASSERT lets the
    // remaining commands run after one fails.
    const auto run = [&](const char* cmd, Json args) {
      args["path"] = path;
      WsAnswer a = d_.call(cmd, args);
      EXPECT_TRUE(a.ok) << cmd << ": " << a.json;
    };
    // The file has to exist first, so that the later commands replace it instead of making a new
    // one.
    run("file_create", {{"content", ""}});
    run("write_text_file", {{"content", "text"}});
    EXPECT_EQ(file_text(path), "text");
    run("write_binary_file", {{"dataBase64", "aGk="}});
    run("save_downloaded_file", {{"dataBase64", "aGk="}});
    EXPECT_EQ(file_text(path), "hi");
  }
}

// A new file gets the umask's mode, a replaced one keeps its own.
TEST_F(Commands, WrittenFilesTakeTheUmaskOrKeepTheirMode) {
  // The umask belongs to the whole process, so it is put back right after the call, before an
  // assertion can leave the test early.
  const mode_t old = ::umask(027);
  WsAnswer a = d_.call("write_text_file", {{"path", at("fresh.md")}, {"content", "x"}});
  ::umask(old);
  ASSERT_TRUE(a.ok) << a.json;
  struct stat st {};
  ASSERT_EQ(::stat(at("fresh.md").c_str(), &st), 0);
  // 0666 without the bits of 027 is 0640. The mask 0777 drops the file type bits that st_mode also
  // holds.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A new file would get 0644 under umask 022 or 0640 under 027, so finding 0604 afterwards means
  // the old mode was carried over.
  ASSERT_EQ(::chmod(at("note.md").c_str(), 0604), 0);
  ASSERT_TRUE(d_.call("write_text_file", {{"path", at("note.md")}, {"content", "y"}}).ok);
  ASSERT_EQ(::stat(at("note.md").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
}

TEST_F(Commands, Session) {
  // The first load runs before anything is saved and gives null. The payload is a string that
  // happens to hold JSON, so it comes back as a quoted string with its inner quotes escaped, not
  // as an object.
  const Row rows[] = {
      {"load_session", "{}", true, "null"},
      {"save_session", "{}", false,
       "invalid args `payload` for command `save_session`: command save_session missing required key payload"},
      {"save_session", R"({"payload":"{\"tabs\":[1]}"})", true, "null"},
      {"load_session", "{}", true, R"("{\"tabs\":[1]}")"},
  };
  for (const auto& r : rows) check(r);
  // On disk the payload stands as sent, without the outer quotes and escapes of the answer.
  EXPECT_EQ(file_text(at("data/session.json")), "{\"tabs\":[1]}");
}

TEST_F(Commands, SystemQueries) {
  // A null path counts as no path, so the complaint is about the missing content, while a number
  // is a type error. The fake clipboard has no HTML and returns an error, which the command turns
  // into an empty string. For ocr_image the file is looked for before the provider, hence two
  // different errors.
  const Row rows[] = {
      {"open_external", R"({"url":"https://a.test/?x=1&y=2"})", true, "null"},
      {"open_html_in_browser", R"({"path":"{d}/note.md","content":""})", true, "null"},
      {"open_html_in_browser", R"({"path":null})", false,
       "invalid args `content` for command `open_html_in_browser`: command open_html_in_browser missing required key "
       "content"},
      {"open_html_in_browser", R"({"path":3,"content":""})", false,
       "invalid args `path` for command `open_html_in_browser`: invalid type: integer `3`, expected a string"},
      {"reveal_in_explorer", R"({"path":"{d}/none"})", false, "Path does not exist: {d}/none"},
      {"reveal_in_explorer", R"({"path":"{d}/note.md"})", true, "null"},
      {"read_clipboard_html", "{}", true, R"("")"},
      {"ocr_provider", "{}", true, "null"},
      {"ocr_image", R"({"path":"{d}/note.md"})", false, "No OCR provider on this platform yet"},
      {"ocr_image", R"({"path":"{d}/none.png"})", false, "Image not found: {d}/none.png"},
  };
  for (const auto& r : rows) check(r);
  // Three calls in row order: refused rows never reach the launcher. With a path and empty
  // content, open_html_in_browser opens the file itself.
  EXPECT_EQ(launcher_.calls,
            (std::vector<std::pair<std::string, std::string>>{
                {"uri", "https://a.test/?x=1&y=2"}, {"path", at("note.md")}, {"reveal", at("note.md")}}));

  // Host name and fonts differ between machines, so these two are checked against the platform
  // call and by shape instead of by a fixed text.
  auto name = d_.call("device_default_name");
  ASSERT_TRUE(name.ok);
  EXPECT_EQ(name.value(), zudoze::platform::host_name());
  auto fonts = d_.call("list_system_fonts");
  ASSERT_TRUE(fonts.ok);
  EXPECT_TRUE(fonts.value().is_array());
}

TEST_F(Commands, KnowledgeBase) {
  // The closing brace is left off on purpose: kb_list adds it directly, while kb_search first
  // appends snippet and score.
  const std::string entry =
      R"({"path":"{d}/kb/e.md","filename":"e.md","title":"Entry","tags":["x"],"type":"case","status":"curated",)"
      R"("createdMs":1704067200000,"updatedMs":1706745600000)";
  // The query matches despite its outer spaces and capitals, and the snippet is the matching line
  // with its own indentation trimmed. kb_create comes last so that list and search see a single
  // entry; as e.md is taken, the new file becomes e-2.md.
  const Row rows[] = {
      {"kb_list", R"({"root":"{d}/kb"})", true, "[" + entry + "}]"},
      {"kb_search", R"({"root":"{d}/kb","query":"  KIWI "})", true,
       "[" + entry + R"(,"snippet":"the kiwi line","score":10}])"},
      {"kb_search", R"({"root":"{d}/kb","query":"nothing matches"})", true, "[]"},
      {"kb_search", R"({"root":"{d}/kb"})", false,
       "invalid args `query` for command `kb_search`: command kb_search missing required key query"},
      {"kb_list", R"({"root":"{d}/none"})", false, "KB folder not found: {d}/none"},
      {"kb_create", R"({"root":"{d}/kb","filename":"e.md","content":"new"})", true, R"("{d}/kb/e-2.md")"},
  };
  for (const auto& r : rows) check(r);
  EXPECT_EQ(file_text(at("kb/e-2.md")), "new");
}

}  // namespace
