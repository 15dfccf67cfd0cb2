// The desktop secret store against a keyring daemon of its own (started here,
// on the private session bus that with_keyring.sh provides, with no display so
// an unlock request is dismissed), and with no Secret Service at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/secret_store.h"

namespace zudoze::platform {
namespace {

std::string test_mode() {
  const char* m = std::getenv("ZUDOZE_TEST_KEYRING");
  return m ? m : "";
}

fs::path fresh_dir(const std::string& name) {
  const char* tmp = std::getenv("ZUDOZE_TEST_TMP");
  fs::path p = fs::path(tmp ? tmp : "/tmp") / name;
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

bool bus_name_owned() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariant* r =
      g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                  "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                  G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  bool owned = false;
  if (r) {
    gboolean b = FALSE;
    g_variant_get(r, "(b)", &b);
    owned = b;
    g_variant_unref(r);
  }
  g_object_unref(bus);
  return owned;
}

bool wait_until(bool owned) {
  for (int i = 0; i < 200; ++i) {
    if (bus_name_owned() == owned) return true;
    ::usleep(50'000);
  }
  return false;
}

// The keyring daemon, its login keyring unlocked by the password it reads on
// standard input (the first start creates that keyring as the default).
class Daemon {
 public:
  ~Daemon() { stop(); }

  bool start() {
    const gchar* argv[] = {"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets", nullptr};
    gint in = -1;
    GError* error = nullptr;
    auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                          G_SPAWN_STDERR_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr, nullptr, &pid_, &in,
                                  nullptr, nullptr, &error)) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      return false;
    }
    const std::string password = "test-keyring-password";
    EXPECT_EQ(::write(in, password.data(), password.size()), static_cast<ssize_t>(password.size()));
    ::close(in);
    return wait_until(true);
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    wait_until(false);
  }

 private:
  GPid pid_ = -1;
};

const SecretSchema* entry_schema() {
  static const SecretSchema s = {"com.diridedovu.zudoze.Secret",
                                 SECRET_SCHEMA_NONE,
                                 {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

// The entries of this program's kind for a key, whatever their folder.
int entries(const std::string& key) {
  GList* items =
      secret_password_search_sync(entry_schema(), SECRET_SEARCH_ALL, nullptr, nullptr, "key", key.c_str(), nullptr);
  int n = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return n;
}

// An entry as the earlier versions wrote it: the key alone, for every folder.
void store_untagged(const std::string& key, const std::string& value) {
  GError* error = nullptr;
  secret_password_store_sync(entry_schema(), SECRET_COLLECTION_DEFAULT, "old entry", value.c_str(), nullptr, &error,
                             "key", key.c_str(), nullptr);
  ASSERT_EQ(error, nullptr) << error->message;
}

void lock_default_collection() {
  GError* error = nullptr;
  SecretService* service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr, &error);
  ASSERT_NE(service, nullptr) << error->message;
  SecretCollection* collection =
      secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
  ASSERT_NE(collection, nullptr);
  GList objects{collection, nullptr, nullptr};
  EXPECT_EQ(secret_service_lock_sync(service, &objects, nullptr, nullptr, &error), 1);
  g_object_unref(collection);
  g_object_unref(service);
}

template <class R>
std::string failure(const R& r) {
  return r.ok() ? "succeeded" : r.error();
}

std::optional<std::string> loaded(SecretStore& s, const std::string& key) {
  auto r = s.load(key);
  EXPECT_TRUE(r.ok()) << r.error();
  return r ? *r : std::nullopt;
}

class KeyringTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (test_mode() != "daemon") return;
    daemon_ = new Daemon;
    ASSERT_TRUE(daemon_->start());
  }
  static void TearDownTestSuite() {
    delete daemon_;
    daemon_ = nullptr;
  }
  void SetUp() override {
    if (test_mode() != "daemon") GTEST_SKIP() << "runs on the keyring daemon of with_keyring.sh";
  }
  static Daemon* daemon_;
};
Daemon* KeyringTest::daemon_ = nullptr;

TEST_F(KeyringTest, KeptInTheKeyringOnlyReadBackAndRemoved) {
  const fs::path dir = fresh_dir("single");
  auto store = make_secret_store(dir);
  ASSERT_TRUE(store->store("autobackup-passphrase", "first").ok());
  EXPECT_FALSE(fs::exists(dir / "keys" / "autobackup-passphrase"));
  EXPECT_EQ(entries("autobackup-passphrase"), 1);
  ASSERT_TRUE(store->store("autobackup-passphrase", "second").ok());
  EXPECT_EQ(entries("autobackup-passphrase"), 1);

  // Another instance, as another process would, finds it in the keyring.
  auto again = make_secret_store(dir);
  EXPECT_EQ(loaded(*again, "autobackup-passphrase"), "second");

  ASSERT_TRUE(again->remove("autobackup-passphrase").ok());
  EXPECT_EQ(entries("autobackup-passphrase"), 0);
  EXPECT_EQ(loaded(*store, "autobackup-passphrase"), std::nullopt);
}

TEST_F(KeyringTest, EachDataFolderHasItsOwnEntries) {
  auto a = make_secret_store(fresh_dir("folder-a"));
  auto b = make_secret_store(fresh_dir("folder-b"));
  ASSERT_TRUE(a->store("google-token-key", "key of a").ok());
  EXPECT_EQ(loaded(*b, "google-token-key"), std::nullopt);
  ASSERT_TRUE(b->store("google-token-key", "key of b").ok());
  EXPECT_EQ(loaded(*a, "google-token-key"), "key of a");
  EXPECT_EQ(loaded(*b, "google-token-key"), "key of b");
  ASSERT_TRUE(a->remove("google-token-key").ok());
  EXPECT_EQ(loaded(*a, "google-token-key"), std::nullopt);
  EXPECT_EQ(loaded(*b, "google-token-key"), "key of b");
  ASSERT_TRUE(b->remove("google-token-key").ok());
}

TEST_F(KeyringTest, AnEntryWrittenBeforeIsTakenOverOnceByTheInstalledFolderOnly) {
  store_untagged("older-secret", "from before");
  const fs::path installed_dir = fresh_dir("installed");
  auto dev = make_secret_store(fresh_dir("development"), false);
  auto installed = make_secret_store(installed_dir, true);
  EXPECT_EQ(loaded(*dev, "older-secret"), std::nullopt);
  EXPECT_EQ(loaded(*installed, "older-secret"), "from before");
  EXPECT_EQ(loaded(*make_secret_store(installed_dir, true), "older-secret"), "from before");

  // Removed by this folder, it does not come back from the entry before.
  ASSERT_TRUE(installed->remove("older-secret").ok());
  EXPECT_EQ(loaded(*make_secret_store(installed_dir, true), "older-secret"), std::nullopt);
}

TEST_F(KeyringTest, AKeyFileLeftBesideTheKeyringIsTakenInAndRemoved) {
  const fs::path dir = fresh_dir("left-file");
  auto store = make_secret_store(dir);
  ASSERT_TRUE(store->store("autobackup-passphrase", "older").ok());
  // What an earlier version wrote while the keyring was locked.
  fs::create_directories(dir / "keys");
  int fd = ::open((dir / "keys" / "autobackup-passphrase").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "newer", 5), 5);
  ::close(fd);

  EXPECT_EQ(loaded(*store, "autobackup-passphrase"), "newer");
  EXPECT_FALSE(fs::exists(dir / "keys" / "autobackup-passphrase"));
  EXPECT_EQ(loaded(*make_secret_store(dir), "autobackup-passphrase"), "newer");
  ASSERT_TRUE(store->remove("autobackup-passphrase").ok());
}

// Last, since it locks the keyring and starts the daemon anew to unlock it.
TEST_F(KeyringTest, ALockedKeyringThatStaysLockedRefusesAndWritesNothing) {
  const fs::path dir = fresh_dir("locked");
  auto store = make_secret_store(dir);
  ASSERT_TRUE(store->store("autobackup-passphrase", "saved").ok());
  lock_default_collection();

  struct Case {
    const char* what;
    std::function<std::string()> run;
  };
  const Case cases[] = {
      {"set", [&] { return failure(store->store("autobackup-passphrase", "typed while locked")); }},
      {"set of a new secret", [&] { return failure(store->store("google-token-key", "new key")); }},
      {"get", [&] { return failure(store->load("autobackup-passphrase")); }},
      {"get of an absent secret", [&] { return failure(store->load("google-token-key")); }},
      {"remove", [&] { return failure(store->remove("autobackup-passphrase")); }},
  };
  for (const auto& c : cases) EXPECT_EQ(c.run(), kKeyringLocked) << c.what;
  EXPECT_FALSE(fs::exists(dir / "keys" / "autobackup-passphrase"));
  EXPECT_FALSE(fs::exists(dir / "keys" / "google-token-key"));

  // Unlocked again, the keyring holds what was saved before.
  daemon_->stop();
  ASSERT_TRUE(daemon_->start());
  EXPECT_EQ(loaded(*store, "autobackup-passphrase"), "saved");
  EXPECT_EQ(loaded(*store, "google-token-key"), std::nullopt);
  ASSERT_TRUE(store->remove("autobackup-passphrase").ok());
}

// Leaves a secret in the keyring for the run without a session bus below.
TEST_F(KeyringTest, KeepsASecretForTheRunWithoutTheKeyring) {
  auto store = make_secret_store(fresh_dir("kept-for-later"));
  ASSERT_TRUE(store->store("autobackup-passphrase", "kept in the keyring").ok());
  EXPECT_EQ(loaded(*store, "autobackup-passphrase"), "kept in the keyring");
}

// The keyring that holds this folder's secret does not answer (its daemon is
// not running): that is an error, not "nothing stored", and nothing is
// written in the clear meanwhile.
TEST(UnreachableKeyringTest, ASecretKeptInTheKeyringIsNotReadAsAbsent) {
  if (test_mode() != "unreachable") GTEST_SKIP() << "runs after the daemon's run, without a bus, from with_keyring.sh";
  const char* tmp = std::getenv("ZUDOZE_TEST_TMP");
  const fs::path dir = fs::path(tmp ? tmp : "/tmp") / "kept-for-later";
  ASSERT_TRUE(fs::exists(dir));
  auto store = make_secret_store(dir);
  EXPECT_EQ(failure(store->load("autobackup-passphrase")), kKeyringUnreachable);
  EXPECT_EQ(failure(store->store("autobackup-passphrase", "typed meanwhile")), kKeyringUnreachable);
  EXPECT_EQ(failure(store->remove("autobackup-passphrase")), kKeyringUnreachable);
  EXPECT_FALSE(fs::exists(dir / "keys" / "autobackup-passphrase"));
  // A secret this folder never kept in the keyring is simply absent.
  EXPECT_EQ(loaded(*store, "google-token-key"), std::nullopt);
}

// No Secret Service answers at all: a key file only its user can read.
TEST(NoSecretServiceTest, KeptInAPrivateKeyFile) {
  if (test_mode() != "none") GTEST_SKIP() << "runs without a session bus from with_keyring.sh";
  const fs::path dir = fresh_dir("no-service");
  auto store = make_secret_store(dir);
  ASSERT_TRUE(store->store("autobackup-passphrase", "in a file").ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "keys" / "autobackup-passphrase").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(loaded(*store, "autobackup-passphrase"), "in a file");
  ASSERT_TRUE(store->remove("autobackup-passphrase").ok());
  EXPECT_FALSE(fs::exists(dir / "keys" / "autobackup-passphrase"));
}

}  // namespace
}  // namespace zudoze::platform
