/*
 * Checks that a session is stored as plain text in session.json inside a data folder and read back
 * unchanged. Loading tells three outcomes apart: an error, success without a session, and success
 * with text. Saving and loading share nothing but the folder path, so each test works in its own
 * folder.
 */
#include "workspace/session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ws_fixture.h"

namespace ws = zudoze::workspace;
using zudoze::testing::WsFolder;

namespace {

TEST_F(WsFolder, FirstStartHasNoSessionButAFolder) {
  const std::string data = at("data/com.diridedovu.zudoze.dev");
  auto r = ws::load_session(data);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_FALSE(r->has_value());
  EXPECT_TRUE(std::filesystem::is_directory(data));
}

TEST_F(WsFolder, AnyTextComesBackByteForByte) {
  const std::string data = at("data");
  // The text is not parsed, so broken JSON is kept too. The empty string must come back as a
  // present, empty session, not as no session.
  for (const std::string text : {std::string("{\"tabs\":[]}"), std::string("not json"), std::string(),
                                 std::string("\xEF\xBB\xBFwith bom\r\n\xE0\xB8\x81")}) {
    ASSERT_TRUE(ws::save_session(data, text).ok());
    auto r = ws::load_session(data);
    ASSERT_TRUE(r.ok() && r->has_value());
    EXPECT_EQ(**r, text);
  }
  // Saving replaces the file whole and leaves nothing beside it.
  size_t entries = 0;
  for (auto& e : std::filesystem::directory_iterator(data)) entries += e.path().filename() != "session.json";
  EXPECT_EQ(entries, 0u);
}

TEST_F(WsFolder, SessionFailures) {
  file("data/session.json", "caf\xE9");
  EXPECT_EQ(ws::load_session(at("data")).error(), "stream did not contain valid UTF-8");
  EXPECT_EQ(ws::load_session("").error(), "app data dir is not known");
  const std::string blocker = file("blocker", "");
  EXPECT_EQ(ws::save_session(blocker + "/data", "x").error(), "Not a directory (os error 20)");
  // A folder occupies the name of the session file, so the save cannot replace it.
  folder("dir/session.json");
  EXPECT_EQ(ws::save_session(at("dir"), "x").error(), "Is a directory (os error 21)");
}

}  // namespace
