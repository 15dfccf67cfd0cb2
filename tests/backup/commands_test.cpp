// The backup rows of the command table, through the real dispatcher: argument
// keys and order, the envelope's two forms, and the answers' shapes.
#include <gtest/gtest.h>

#include <future>

#include "backup/test_support.h"
#include "commands/dispatcher.h"
#include "common/thread_pool.h"

namespace zudoze::commands {
namespace {

using backup::testing::TempDir;

struct Answer {
  bool ok;
  std::string json;
};

class BackupCommandsTest : public ::testing::Test {
 protected:
  Dispatcher d{std::make_shared<ThreadPool>(2, "w"), std::make_shared<ThreadPool>(2, "b")};
  TempDir dir;

  void SetUp() override { register_backup_commands(d); }

  Answer call(const std::string& name, const std::string& args) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Call c(name, nlohmann::json::parse(args), nullptr, nullptr,
           [promise](bool ok, std::string json) { promise->set_value({ok, std::move(json)}); });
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
  const Json envelope = Json::parse(Json::parse(sealed.json).get<std::string>());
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
  backup::testing::put(dir / "kb" / "n.md", "note");
  Json w = {{"target", (dir / "zudoze-backup-1.zip").string()},
            {"manifest", "{}"},
            {"kbRoot", (dir / "kb").string()},
            {"password", nullptr},
            {"keep", 3}};
  Answer a = call("backup_write", w.dump());
  ASSERT_TRUE(a.ok) << a.json;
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
  const Json list = Json::parse(l.json);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].begin().key(), "name");
  Answer rot = call("write_rotating_backup",
                    Json{{"folder", dir.path().string()}, {"filename", "zudoze-autobackup-1.json"}, {"content", "{}"},
                         {"keep", 0}}
                        .dump());
  ASSERT_TRUE(rot.ok) << rot.json;
  EXPECT_EQ(rot.json, "null");
}

}  // namespace
}  // namespace zudoze::commands
