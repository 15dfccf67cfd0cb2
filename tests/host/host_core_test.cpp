#include <gtest/gtest.h>

#include "host/core/host_core.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::AnswerSlot;
using testing::RecordingEvents;

// Arguments of the page's own shape but of a wrong kind deep inside are
// answered as failures: the request comes from the window's message
// handler, where an escaping exception would end the program.
TEST(HostCore, AFrameworkCommandWithArgumentsOfAWrongKindIsAnsweredNotThrown) {
  RecordingEvents events;
  MemoryClipboard clipboard;
  platform::AppHandle app;
  app.events = &events;
  app.clipboard = &clipboard;
  TestDesktop desktop(&events);
  HostCore core(app, {});
  core.set_desktop(&desktop);

  const std::vector<std::pair<std::string, nlohmann::json>> cases = {
      {"plugin:fs|write_text_file", {{"path", "/nowhere/a.md"}, {"data", "x"}, {"options", {{"append", "yes"}}}}},
      {"plugin:dialog|open", {{"options", {{"directory", 1}}}}},
  };
  for (const auto& [name, args] : cases) {
    auto slot = std::make_shared<AnswerSlot>();
    EXPECT_NO_THROW(core.handle_request(name, args, false, CallOrigin{}, [slot](bool ok, std::string json) {
      slot->set(ok, json);
    })) << name;
    ASSERT_TRUE(slot->answered()) << name;
    EXPECT_FALSE(slot->wait().ok) << name;
    EXPECT_EQ(slot->count(), 1) << name;
  }
}

}  // namespace
}  // namespace zudoze::host
