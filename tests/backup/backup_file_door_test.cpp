// The backup rows run on the blocking pool and open their files through the
// Env of the app they were sent from.
#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <set>
#include <string>

#include "backup/test_support.h"
#include "commands/dispatcher.h"
#include "common/thread_pool.h"
#include "support/watching_env.h"

namespace zudoze::commands {
namespace {

using backup::testing::put;
using backup::testing::TempDir;
using zudoze::testing::WatchingEnv;

struct Answer {
  bool ok;
  std::string json;
};

// Two Envs tell where the files are opened: `seeing` records the names and `refusing` denies the
// archive. Both go through the same app and dispatcher, so a difference comes from the Env set
// before the call.
TEST(BackupFileDoor, ThePoolRowsOpenThroughTheirAppsEnv) {
  TempDir dir;
  put(dir / "kb" / "n.md", "note");
  const std::string target = (dir / "zudoze-backup-1.zip").string();
  WatchingEnv seeing;
  WatchingEnv refusing({"zudoze-backup-1.zip"});
  platform::AppHandle app;
  Dispatcher d{std::make_shared<ThreadPool>(2, "w"), std::make_shared<ThreadPool>(2, "b")};
  register_backup_commands(d);
  // Waits for the pool's answer before returning, so the Env is not switched while a row still
  // runs. The promise is shared because the reply callback may outlive this frame.
  const auto call = [&](Env& env, const std::string& name, const Json& args) {
    app.environment = &env;
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    Call c(name, args, &app, nullptr, [promise](bool ok, std::string json) {
      promise->set_value({ok, std::move(json)});
    });
    EXPECT_TRUE(d.dispatch(std::move(c))) << name;
    return future.get();
  };

  const Answer wrote = call(
      seeing, "backup_write",
      {{"target", target}, {"manifest", "{}"}, {"kbRoot", (dir / "kb").string()}, {"password", nullptr}, {"keep", 3}});
  ASSERT_TRUE(wrote.ok) << wrote.json;
  const auto opened = seeing.opened();
  EXPECT_TRUE(std::set<std::string>(opened.begin(), opened.end()).count("n.md")) << "the note was read around the Env";

  // The first call has already written the archive, so the file exists and EACCES comes from the
  // refusing Env.
  const Answer read = call(refusing, "backup_read", {{"path", target}});
  ASSERT_FALSE(read.ok) << read.json;
  EXPECT_EQ(Json::parse(read.json), os_error_text(EACCES));
}

}  // namespace
}  // namespace zudoze::commands
