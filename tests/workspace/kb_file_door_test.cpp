// The Knowledge Base reader opens its files through the Env in use, on every
// thread it reads on, so a test sees what it opens and can refuse it.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "common/env.h"
#include "common/fs.h"
#include "support/watching_env.h"
#include "workspace/kb.h"
#include "ws_fixture.h"

namespace ws = zudoze::workspace;
using zudoze::testing::WatchingEnv;
using zudoze::testing::WsDispatcher;
using zudoze::testing::WsFolder;

namespace {

TEST_F(WsFolder, KbListOpensEveryEntryThroughTheEnvInUse) {
  // Enough entries, in a few folders, for the reader to spread over threads.
  std::set<std::string> names;
  for (int i = 0; i < 120; ++i) {
    const std::string name = "note-" + std::to_string(i) + ".md";
    file((i % 3 ? "kb/sub" + std::to_string(i % 3) + "/" : std::string("kb/")) + name, "# " + name + "\n");
    names.insert(name);
  }
  WatchingEnv env({"note-7.md"});
  const auto listed = [&] {
    const zudoze::UseEnv use(env);
    return ws::kb_list(at("kb"));
  }();
  ASSERT_TRUE(listed.ok()) << listed.error();

  std::set<std::string> read;
  for (const auto& e : *listed) read.insert(e.filename);
  std::set<std::string> expected = names;
  expected.erase("note-7.md");
  EXPECT_EQ(read, expected);

  const auto opened = env.opened();
  const std::set<std::string> seen(opened.begin(), opened.end());
  for (const char* folder : {"kb", "sub1", "sub2"}) EXPECT_TRUE(seen.count(folder)) << folder;
  for (const auto& name : names) EXPECT_TRUE(seen.count(name)) << name << " was opened around the Env";
}

TEST_F(WsFolder, KbListSaysWhyItCouldNotOpenTheFolder) {
  file("kb/a.md", "# a\n");
  WatchingEnv env({"kb"});
  const zudoze::UseEnv use(env);
  const auto listed = ws::kb_list(at("kb"));
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(), zudoze::os_error_text(EACCES));
}

// A command's handler runs on a pool thread and opens through its app's Env.
TEST_F(WsFolder, AKbCommandOpensThroughItsAppsEnv) {
  file("kb/a.md", "# a\n");
  file("kb/b.md", "# b\n");
  WatchingEnv env({"b.md"});
  WsDispatcher d;
  d.app.environment = &env;
  const auto answer = d.call("kb_list", {{"root", at("kb")}});
  ASSERT_TRUE(answer.ok) << answer.error();
  const auto listed = answer.value();
  ASSERT_EQ(listed.size(), 1u) << answer.json;
  EXPECT_EQ(listed[0]["filename"], "a.md");
  const auto opened = env.opened();
  const std::set<std::string> seen(opened.begin(), opened.end());
  EXPECT_EQ(seen, (std::set<std::string>{"kb", "a.md", "b.md"}));
}

}  // namespace
