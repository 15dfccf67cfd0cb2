// The mobile rows through the dispatcher: argument keys and the JSON the page
// receives.
#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "common/thread_pool.h"
#include "workspace/mobile_fixture.h"

namespace zudoze::commands {
namespace {

using zudoze::testing::MobileFolder;

// Sends commands through a real Dispatcher to the mobile rows, with the app's data folder placed
// inside the temporary folder of the test.
class MobileCommands : public MobileFolder {
 protected:
  MobileCommands() : dispatcher(std::make_shared<ThreadPool>(1), std::make_shared<ThreadPool>(1)) {
    register_mobile_commands(dispatcher);
  }
  void SetUp() override {
    // The base class must run first, since it creates the folder that data_dir is built from.
    MobileFolder::SetUp();
    app.data_dir = dir_ / "data";
  }

  // The mobile rows run on the calling thread: the answer is there at once.
  std::pair<bool, std::string> call(const std::string& name, nlohmann::json args) {
    // The preset answer is a failure, so a command that never replies fails the test. The callback
    // writes to this local variable by reference, which is valid only because the reply comes
    // before call returns.
    std::pair<bool, std::string> answer{false, "no answer"};
    Call c(name, std::move(args), &app, nullptr, [&](bool ok, std::string json) { answer = {ok, std::move(json)}; });
    EXPECT_TRUE(dispatcher.dispatch(std::move(c))) << name;
    return answer;
  }

  platform::AppHandle app;
  Dispatcher dispatcher;
};

// Follows one note through listing, trashing, restoring and the calls made after it has left the
// trash. Each step uses the path or trashed name that an earlier step gave.
TEST_F(MobileCommands, RoundTripThroughTheRows) {
  auto roots = call("mobile_roots", nlohmann::json::object());
  ASSERT_TRUE(roots.first) << roots.second;
  const std::string notes = (app.data_dir / "mobile-workspace" / "notes").string();
  EXPECT_EQ(
      roots.second,
      Json({{"notesRoot", notes}, {"kbRoot", (app.data_dir / "mobile-workspace" / "knowledge").string()}}).dump());

  const std::string note = notes + "/Plan.md";
  // The opening line of the fence is enough for the list to mark the note as a plan; no closing
  // fence is needed.
  ASSERT_TRUE(write_file_atomic(note, "```zudoze-plan\n").ok());
  auto listed = call("mobile_list_dir", {{"dir", notes}});
  ASSERT_TRUE(listed.first);
  const Json entries = Json::parse(listed.second);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["path"], note);
  EXPECT_EQ(entries[0]["isPlan"], true);

  auto trashed = call("mobile_trash", {{"root", notes}, {"path", note}});
  ASSERT_TRUE(trashed.first) << trashed.second;
  const std::string name = Json::parse(trashed.second).get<std::string>();
  auto items = Json::parse(call("mobile_list_trash", {{"root", notes}}).second);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0]["trashedName"], name);
  EXPECT_EQ(items[0]["originalPath"], note);
  EXPECT_EQ(items[0]["name"], "Plan.md");

  auto restored = call("mobile_restore_trash", {{"root", notes}, {"trashedName", name}});
  EXPECT_EQ(restored, std::make_pair(true, Json(note).dump()));
  // The item was restored just before, yet deleting it still succeeds and answers null. Restoring
  // it again below is an error, and the error text is itself a JSON string.
  auto missing = call("mobile_delete_trash", {{"root", notes}, {"trashedName", name}});
  EXPECT_EQ(missing, std::make_pair(true, std::string("null")));
  EXPECT_EQ(call("mobile_empty_trash", {{"root", notes}}), std::make_pair(true, std::string("null")));
  auto gone = call("mobile_restore_trash", {{"root", notes}, {"trashedName", name}});
  EXPECT_EQ(gone, std::make_pair(false, Json("Item not found in trash").dump()));
}

// Only the first missing key is named. With no arguments mobile_trash asks for root, and once root
// is given it asks for path. A key that is present does not hide an earlier one that is missing:
// mobile_delete_trash with only trashedName still asks for root.
TEST_F(MobileCommands, KeysAreReadInOrder) {
  struct Case {
    const char* command;
    nlohmann::json args;
    const char* key;
  };
  const Case cases[] = {
      {"mobile_list_dir", nlohmann::json::object(), "dir"},
      {"mobile_trash", nlohmann::json::object(), "root"},
      {"mobile_trash", {{"root", "/r"}}, "path"},
      {"mobile_list_trash", nlohmann::json::object(), "root"},
      {"mobile_restore_trash", {{"root", "/r"}}, "trashedName"},
      {"mobile_delete_trash", {{"trashedName", "x"}}, "root"},
      {"mobile_empty_trash", nlohmann::json::object(), "root"},
  };
  for (const auto& c : cases) {
    auto a = call(c.command, c.args);
    EXPECT_FALSE(a.first);
    EXPECT_EQ(Json::parse(a.second).get<std::string>(), std::string("invalid args `") + c.key + "` for command `" +
                                                            c.command + "`: command " + c.command +
                                                            " missing required key " + c.key);
  }
}

}  // namespace
}  // namespace zudoze::commands
