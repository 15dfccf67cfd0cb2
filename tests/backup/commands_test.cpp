// The backup rows of the command table, through the real dispatcher: argument
// keys and order, the envelope's two forms, and the answers' shapes.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <zip.h>

#include <functional>
#include <future>

#include "backup/test_support.h"
#include "commands/dispatcher.h"
#include "common/thread_pool.h"

namespace zudoze::commands {
namespace {

namespace fs = std::filesystem;
using backup::testing::get;
using backup::testing::put;
using backup::testing::TempDir;
using backup::testing::tree;

// An archive of stored entries, so tests can find and change their bytes.
void stored_zip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& entries) {
  int ze = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    // The last argument, 0, leaves the buffer with the caller, and libzip reads it only in
    // zip_close. `entries` must therefore stay alive and unchanged until then, and the loop binds
    // by reference because a copy would be gone after its turn.
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    zip_int64_t i = zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(i, 0);
    // Without compression the content stands in the file byte for byte, which is what lets a case
    // search for an entry's text and alter it in place.
    ASSERT_EQ(zip_set_file_compression(za, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0), 0);
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Makes every entry of the archive declare `size` bytes (local and central
// headers), as a crafted archive may.
void declare_size(const fs::path& p, uint32_t size) {
  std::string bytes = get(p);
  // Writes the size at `offset` from each place where the signature is found, lowest byte first:
  // 100 becomes 64 00 00 00. The search covers the whole file, entry contents included, so an
  // archive passed here must not hold these signatures in its data.
  auto patch = [&](const char* sig, size_t offset) {
    for (size_t at = bytes.find(sig, 0, 4); at != std::string::npos; at = bytes.find(sig, at + 4, 4))
      for (int b = 0; b < 4; ++b) bytes[at + offset + b] = static_cast<char>((size >> (8 * b)) & 0xff);
  };
  // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central one.
  // Compressed sizes and checksums keep their values, so only the claim about the unpacked length
  // changes.
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  put(p, bytes);
}

// The outcome of one call. `json` is encoded JSON in both cases: a failure's message is a JSON
// string, quotes included, so it has to be parsed before it is compared.
struct Answer {
  bool ok;
  std::string json;
};

// Runs commands through a dispatcher of its own with two pools of two threads each. GoogleTest
// builds a new fixture for each test, so the registration in SetUp and the folder `dir` are not
// shared between tests.
class BackupCommandsTest : public ::testing::Test {
 protected:
  Dispatcher d{std::make_shared<ThreadPool>(2, "w"), std::make_shared<ThreadPool>(2, "b")};
  TempDir dir;

  void SetUp() override { register_backup_commands(d); }

  // Turns an answer that may come from a pool thread into a plain return value: the responder
  // fills the promise and future.get() blocks until it has. The promise is shared because the
  // responder must be copyable and may outlive this frame. The two null pointers stand where other
  // callers pass the app and its state, so a command that dereferences them cannot be tested
  // through this fixture.
  Answer call(const std::string& name, const std::string& args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Call c(name, nlohmann::json::parse(args), nullptr, nullptr, [promise](bool ok, std::string json) {
      promise->set_value({ok, std::move(json)});
    });
    EXPECT_TRUE(d.dispatch(std::move(c))) << name;
    return future.get();
  }
  std::string error(const std::string& name, const std::string& args) {
    Answer a = call(name, args);
    EXPECT_FALSE(a.ok) << a.json;
    return Json::parse(a.json).get<std::string>();
  }
};

TEST_F(BackupCommandsTest, EnvelopeRoundTripInBothForms) {
  Answer sealed = call("backup_encrypt", R"({"plaintext":"{\"a\":1}","password":"pw"})");
  ASSERT_TRUE(sealed.ok) << sealed.json;
  // Parsed twice: the answer is a JSON string, and the text inside it is the envelope object.
  const Json envelope = Json::parse(Json::parse(sealed.json).get<std::string>());
  // The array form goes by position, so the values must be pushed in the order in which the
  // envelope's text lists its members. This relies on Json iterating in that order.
  Json array = Json::array();
  for (auto& [k, v] : envelope.items()) array.push_back(v);
  for (const Json& form : {envelope, array}) {
    Json args = {{"envelope", form}, {"password", "pw"}};
    Answer opened = call("backup_decrypt", args.dump());
    ASSERT_TRUE(opened.ok) << opened.json;
    EXPECT_EQ(Json::parse(opened.json), "{\"a\":1}");
  }
}

TEST_F(BackupCommandsTest, ArgumentFailures) {
  // `message` is compared whole. The row with envelope [1,2] also lacks a password, yet the
  // envelope's error is the one expected, so that argument has to be read first.
  struct Case {
    const char* name;
    const char* args;
    std::string message;
  } cases[] = {
      {"backup_decrypt", R"({"password":"pw"})",
       "invalid args `envelope` for command `backup_decrypt`: command backup_decrypt missing required key envelope"},
      {"backup_decrypt", R"({"envelope":null,"password":"pw"})",
       "invalid args `envelope` for command `backup_decrypt`: invalid type: null, expected struct EncryptedBackup"},
      {"backup_decrypt", R"({"envelope":[1,2]})",
       "invalid args `envelope` for command `backup_decrypt`: invalid length 2, expected struct EncryptedBackup with "
       "9 elements"},
      {"backup_decrypt", R"({"envelope":{"app":"a"}})",
       "invalid args `envelope` for command `backup_decrypt`: missing field `kind`"},
      {"backup_encrypt", R"({"password":"pw"})",
       "invalid args `plaintext` for command `backup_encrypt`: command backup_encrypt missing required key plaintext"},
      {"backup_write", R"({"target":"/x/y.zip","manifest":"{}","keep":-1})",
       "invalid args `keep` for command `backup_write`: invalid value: integer `-1`, expected u64"},
      {"backup_restore_kb", R"({"path":"/x","password":5,"target":"/t"})",
       "invalid args `password` for command `backup_restore_kb`: invalid type: integer `5`, expected a string"},
      {"kb_backup_zip", R"({"root":"/r","backupFolder":"/b","filename":"f","keep":1.5})",
       "invalid args `keep` for command `kb_backup_zip`: invalid type: floating point `1.5`, expected u64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(error(c.name, c.args), c.message);
  }
}

TEST_F(BackupCommandsTest, BackupWriteReadRestore) {
  // This single note is the 1 in each count below: files written, files reported by the read and
  // files restored. Each later step uses the archive that backup_write makes, so their order
  // matters.
  backup::testing::put(dir / "kb" / "n.md", "note");
  Json w = {{"target", (dir / "zudoze-backup-1.zip").string()},
            {"manifest", "{}"},
            {"kbRoot", (dir / "kb").string()},
            {"password", nullptr},
            {"keep", 3}};
  Answer a = call("backup_write", w.dump());
  ASSERT_TRUE(a.ok) << a.json;
  // Compares just the 12 characters up to the count; what follows them in the answer is left open.
  EXPECT_EQ(a.json.substr(0, 12), "{\"kbFiles\":1");

  Answer r = call("backup_read", Json{{"path", (dir / "zudoze-backup-1.zip").string()}}.dump());
  ASSERT_TRUE(r.ok) << r.json;
  EXPECT_EQ(r.json, R"({"manifest":"{}","kbFiles":1,"locked":false})");

  Answer k = call("backup_restore_kb",
                  Json{{"path", (dir / "zudoze-backup-1.zip").string()}, {"target", (dir / "t").string()}}.dump());
  ASSERT_TRUE(k.ok) << k.json;
  EXPECT_EQ(k.json, "1");

  Answer p = call("backup_passphrase", "{}");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(Json::parse(p.json).get<std::string>().size(), 32u);

  Answer l = call("list_backup_files", Json{{"folder", dir.path().string()}}.dump());
  ASSERT_TRUE(l.ok);
  // The rotating backup is written after this listing, so the zip is the one file to be found; the
  // folders `kb` and `t` beside it must not be listed.
  const Json list = Json::parse(l.json);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].begin().key(), "name");
  Answer rot = call(
      "write_rotating_backup",
      Json{{"folder", dir.path().string()}, {"filename", "zudoze-autobackup-1.json"}, {"content", "{}"}, {"keep", 0}}
          .dump());
  ASSERT_TRUE(rot.ok) << rot.json;
  EXPECT_EQ(rot.json, "null");
}

// Every entry and its place in the target are checked before anything is
// written: a restore that fails leaves the target as it was.
TEST_F(BackupCommandsTest, KbRestoreChecksTheWholeArchiveBeforeWritingAny) {
  // `make` builds the archive and may also prepare the target. `error_start` is only the beginning
  // of the message, since some messages go on with details that vary.
  struct Case {
    const char* name;
    std::function<void(const fs::path& zip, const fs::path& target)> make;
    std::string error_start;
  };
  const std::vector<Case> cases = {
      {"a link in the target met by a late entry",
       [&](const fs::path& zip, const fs::path& target) {
         stored_zip(zip, {{"a.md", "a"}, {"escape/passwd", "owned"}});
         fs::create_directories(dir / "victim");
         // The link alone makes the target count as not empty. If it were followed, escape/passwd
         // would land in `victim`, outside the target.
         fs::create_directory_symlink(dir / "victim", target / "escape");
       },
       "That folder is not empty. Choose an empty folder, so nothing in it is overwritten."},
      {"a damaged late entry",
       [&](const fs::path& zip, const fs::path&) {
         const std::string fresh = "content of the second note";
         stored_zip(zip, {{"a.md", "a"}, {"two.md", fresh}});
         std::string bytes = get(zip);
         // Changes one letter, "content" to "conXent", with the length unchanged, so the entry no
         // longer matches its stored checksum while its headers still look right.
         bytes[bytes.find(fresh) + 3] = 'X';
         put(zip, bytes);
       },
       "The archive is damaged at two.md ("},
      {"an entry that inflates past its declared size",
       [&](const fs::path& zip, const fs::path&) {
         backup::testing::make_zip(zip, {{"a.md", "a"}, {"big.bin", std::string(1 << 20, '\0')}});
         // This patches a.md too, which then declares 100 bytes for its single one. Either entry
         // could be reported, so the expected text stops before the name.
         declare_size(zip, 100);
       },
       "The archive is damaged at "},
      {"declared sizes beyond the free space",
       [&](const fs::path& zip, const fs::path&) {
         std::vector<std::pair<std::string, std::string>> entries;
         for (int i = 0; i < 200; ++i) entries.emplace_back("n" + std::to_string(i) + ".md", "x");
         stored_zip(zip, entries);
         // 0xFFFFFFF0 is 4294967280, and 200 times that gives the 858993456000 of the message. It
         // stays below 0xFFFFFFFF, which in a ZIP header means that the size is held in a ZIP64
         // field.
         declare_size(zip, 0xFFFFFFF0u);  // 200 x 4 GiB
       },
       "The archive holds 858993456000 bytes, more than the "},
      {"a file and a folder of one name",
       [&](const fs::path& zip, const fs::path&) {
         stored_zip(zip, {{"a.md", "a"}, {"x", "1"}, {"x/y.md", "2"}});
       },
       "The archive holds both a file and a folder named x. Nothing was restored."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path zip = dir / (std::string(c.name) + ".zip"), target = dir / ("t-" + std::string(c.name));
    fs::create_directories(target);
    c.make(zip, target);
    struct statvfs vfs {};
    // Picks out the free-space case by its message; the "holds both" case does not match this
    // prefix.
    if (c.error_start.rfind("The archive holds 8", 0) == 0 && ::statvfs(target.c_str(), &vfs) == 0 &&
        static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize > 858993456000ull)
      continue;  // a file system this large takes the archive
    // Taken after `make`, so that whatever the case itself put in the target is part of the
    // expected state.
    auto before = tree(target);
    Json args = {{"zipPath", zip.string()}, {"targetFolder", target.string()}};
    std::string e = error("kb_restore_zip", args.dump());
    EXPECT_EQ(e.rfind(c.error_start, 0), 0u) << e;
    EXPECT_EQ(tree(target), before);
    // tree() neither lists a link to a folder nor descends into it, so a file written through the
    // link would not show in the comparison above and needs this check.
    EXPECT_FALSE(fs::exists(dir / "victim" / "passwd"));
  }
}

}  // namespace
}  // namespace zudoze::commands
