// The automatic backup's password through its two rows: kept in the user's
// secret store (a private key file here), never handed back to another store,
// and removed by an empty password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>

#include "backup/test_support.h"
#include "commands/dispatcher.h"
#include "common/thread_pool.h"
#include "platform/secret_store.h"
#include "support/locked_secrets.h"

namespace zudoze::commands {
namespace {

using backup::testing::TempDir;

class AutoBackupSecretTest : public ::testing::Test {
 protected:
  Dispatcher d{std::make_shared<ThreadPool>(2, "w"), std::make_shared<ThreadPool>(2, "b")};
  TempDir dir;
  std::unique_ptr<platform::KeyFileSecretStore> secrets;
  platform::AppHandle app;

  void SetUp() override {
    register_backup_commands(d);
    secrets = std::make_unique<platform::KeyFileSecretStore>(dir.path() / "keys");
    app.data_dir = dir.path();
    app.secrets = secrets.get();
  }

  std::pair<bool, Json> call(const std::string& name, const Json& args) {
    auto promise = std::make_shared<std::promise<std::pair<bool, Json>>>();
    auto future = promise->get_future();
    Call c(name, args, &app, nullptr, [promise](bool ok, std::string json) {
      promise->set_value({ok, Json::parse(json)});
    });
    EXPECT_TRUE(d.dispatch(std::move(c))) << name;
    return future.get();
  }
};

TEST_F(AutoBackupSecretTest, StoredPrivatelyReadBackAndRemoved) {
  EXPECT_EQ(call("autobackup_secret_get", Json::object()), std::make_pair(true, Json("")));

  EXPECT_EQ(call("autobackup_secret_set", {{"passphrase", "s3cret pass"}}), std::make_pair(true, Json(nullptr)));
  EXPECT_EQ(call("autobackup_secret_get", Json::object()), std::make_pair(true, Json("s3cret pass")));

  // The secret sits in a file only its user can read, never in the page's storage.
  const auto file = dir.path() / "keys" / "autobackup-passphrase";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  EXPECT_EQ(call("autobackup_secret_set", {{"passphrase", ""}}), std::make_pair(true, Json(nullptr)));
  EXPECT_EQ(call("autobackup_secret_get", Json::object()), std::make_pair(true, Json("")));
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A keyring that stays locked is said so to the page; nothing is answered as
// if no password were kept, and nothing lands anywhere else.
TEST_F(AutoBackupSecretTest, ALockedKeyringIsSaidSo) {
  ASSERT_TRUE(secrets->store("autobackup-passphrase", "kept").ok());
  ::zudoze::testing::LockableSecrets keyring(secrets.get());
  keyring.locked = true;
  app.secrets = &keyring;
  const std::pair<bool, Json> locked{false, Json(platform::kKeyringLocked)};
  EXPECT_EQ(call("autobackup_secret_get", Json::object()), locked);
  EXPECT_EQ(call("autobackup_secret_set", {{"passphrase", "typed"}}), locked);
  EXPECT_EQ(call("autobackup_secret_set", {{"passphrase", ""}}), locked);
  keyring.locked = false;
  EXPECT_EQ(call("autobackup_secret_get", Json::object()), std::make_pair(true, Json("kept")));
}

TEST_F(AutoBackupSecretTest, FailsClearlyWithoutProtectedStorage) {
  app.secrets = nullptr;
  auto [ok, msg] = call("autobackup_secret_get", Json::object());
  EXPECT_FALSE(ok);
  EXPECT_EQ(msg, "No protected storage is available for the backup password.");
  auto [ok2, msg2] = call("autobackup_secret_set", Json::object());
  EXPECT_FALSE(ok2);
  EXPECT_EQ(msg2,
            "invalid args `passphrase` for command `autobackup_secret_set`: command autobackup_secret_set missing "
            "required key passphrase");
}

}  // namespace
}  // namespace zudoze::commands
