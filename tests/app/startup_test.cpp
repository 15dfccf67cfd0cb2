/*
 * Tests what happens to the files and links the app is started with or handed later. The HandOff
 * tests watch two outlets: the queues in OpenState and the events gathered by Recorder. Until the
 * page first takes a queue, items wait there; afterwards new ones go out as events. The remaining
 * tests cover the name and link checks behind that routing, and the reading of the first argument
 * as the initial file.
 */
#include "app/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "common/file_types.h"
#include "support/temp_dir.h"

using namespace zudoze;
using namespace zudoze::app;

namespace {

// Keeps events in the order sent, with the payload as plain text, so a test can compare both name
// and content.
struct Recorder : platform::EventSink {
  std::vector<std::pair<std::string, std::string>> sent;
  void emit(const std::string& e, Json p) override { sent.emplace_back(e, p.get<std::string>()); }
};

// The check ignores case ("Report.PDF") and a trailing slash ("folder.png/"). A bare "zip" is
// refused like ".zip", while "Makefile" and ".gitignore" pass. Paths with no name to judge, such
// as "" and "/", pass too.
TEST(IsSupportedPath, Table) {
  struct Case {
    const char* path;
    bool supported;
  } cases[] = {
      {"Report.PDF", false},
      {"archive.tar.gz", false},
      {".zip", false},
      {"ZIP", false},
      {"zip", false},
      {"Photo.JPG", false},
      {"/a/b/song.flac", false},
      {"C:\\x\\y.docx", false},
      {"x/y.woff2/", false},
      {"notes.md", true},
      {"Makefile", true},
      {".gitignore", true},
      {"name.", true},
      {"image.svg", true},
      {"image.svgz", false},
      {"page.html", true},
      {"mail.eml", true},
      {"mail.msg", true},
      {"data.json", true},
      {"", true},
      {"/", true},
      {"a/..", true},
      {"folder.png/", false},
      {"readme", true},
      {"x.tar", false},
      {"\xff.png", true},  // a name that is not text is left to the editor
  };
  for (const auto& c : cases) EXPECT_EQ(is_supported_path(c.path), c.supported) << c.path;
}

// The match is case-sensitive and needs both slashes, but nothing has to follow them.
TEST(IsCaptureLink, ExactPrefix) {
  EXPECT_TRUE(is_capture_link("zudoze://new?content=x"));
  EXPECT_TRUE(is_capture_link("zudoze://"));
  EXPECT_FALSE(is_capture_link("Zudoze://new"));
  EXPECT_FALSE(is_capture_link("zudoze:/"));
}

using zudoze::testing::TempDir;

// The program name is skipped, and a file in the first place is not queued, because
// open_initial_file deals with it. A link in that place is still queued. In the fifth row "a.md"
// is first and "b.png" is unsupported, which leaves "c.txt". Scanning sends no events.
TEST(StartupArgs, RoutingTable) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> opens;
    std::vector<std::string> captures;
  } cases[] = {
      {{"zudoze", "a.md"}, {}, {}},
      {{"zudoze", "a.md", "b.md"}, {"b.md"}, {}},
      {{"zudoze", "zudoze://new?content=x"}, {}, {"zudoze://new?content=x"}},
      {{"zudoze", "a.md", "zudoze://kb", "c.md"}, {"c.md"}, {"zudoze://kb"}},
      {{"zudoze", "a.md", "b.png", "c.txt"}, {"c.txt"}, {}},
      {{"zudoze", "zudoze://a", "b.md", "zudoze://c"}, {"b.md"}, {"zudoze://a", "zudoze://c"}},
  };
  for (const auto& c : cases) {
    OpenState state;
    Recorder events;
    HandOff handoff(state, events, {});
    handoff.scan_startup_args(c.args);
    EXPECT_EQ(state.take_pending_open(), c.opens);
    EXPECT_EQ(state.take_pending_capture(), c.captures);
    EXPECT_TRUE(events.sent.empty());
  }
}

TEST(HandOff, QueuesUntilTheFirstTakeThenSendsEvents) {
  OpenState state;
  Recorder events;
  int raised = 0;
  HandOff handoff(state, events, [&] { ++raised; });
  handoff.on_second_instance({"zudoze"}, "/w");  // page not ready: nothing at all
  EXPECT_EQ(raised, 0);
  handoff.handle_open_path("/n/a.md");
  // Taking the captures is enough to mark the page ready for files as well, as the next event
  // shows.
  EXPECT_EQ(state.take_pending_capture(), std::vector<std::string>{});
  // Ready now: a new file is an event, the queued one waits for its take.
  handoff.handle_open_path("/n/b.md");
  // An unsupported file is dropped without an event, so the count stays at one.
  handoff.handle_open_path("/n/c.png");
  ASSERT_EQ(events.sent.size(), 1u);
  EXPECT_EQ(events.sent[0], (std::pair<std::string, std::string>{"open-file-request", "/n/b.md"}));
  EXPECT_EQ(state.take_pending_open(), std::vector<std::string>{"/n/a.md"});
  // Here the first argument after the program name counts like the others. The relative path is
  // resolved against the second instance's working folder and "x.png" is dropped, so three events
  // join the one before: four in total.
  handoff.on_second_instance({"zudoze", "rel/d.md", "zudoze://new", "x.png", "/abs/e.md"}, "/work/dir");
  ASSERT_EQ(events.sent.size(), 4u);
  EXPECT_EQ(events.sent[1].second, "/work/dir/rel/d.md");
  EXPECT_EQ(events.sent[2], (std::pair<std::string, std::string>{"capture-url", "zudoze://new"}));
  EXPECT_EQ(events.sent[3].second, "/abs/e.md");
  // A lower bound, so the test does not fix the exact number of raises.
  EXPECT_GE(raised, 4);
}

// The payload is one JSON array of strings. If it does not parse, or one member is not a string,
// nothing from it is queued, not even the valid link before the 5.
TEST(HandOff, DeepLinkPayload) {
  OpenState state;
  Recorder events;
  HandOff handoff(state, events, {});
  handoff.on_deep_link_urls(R"(["zudoze://new?content=a","zudoze://kb"])");
  handoff.on_deep_link_urls("not json");
  handoff.on_deep_link_urls(R"(["zudoze://x", 5])");  // unreadable as a whole
  EXPECT_EQ(state.take_pending_capture(), (std::vector<std::string>{"zudoze://new?content=a", "zudoze://kb"}));
}

TEST(OpenInitialFile, Cases) {
  TempDir dir;
  auto md = dir.file("a.md", "# Hello\n");
  auto bad = dir.file("bad.md", std::string("\xff\xfe", 2));
  // Having nothing to open is a success with an empty value, not an error; the same holds for a
  // link or an unsupported file in first place.
  EXPECT_FALSE(open_initial_file({"zudoze"})->has_value());
  EXPECT_FALSE(open_initial_file({"zudoze", "zudoze://new"})->has_value());
  EXPECT_FALSE(open_initial_file({"zudoze", "photo.png"})->has_value());
  auto r = open_initial_file({"zudoze", md, "b.md"});
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ((*r)->path, md);
  EXPECT_EQ((*r)->content, "# Hello\n");
  Json j = **r;
  EXPECT_EQ(j.dump(), Json({{"path", md}, {"content", "# Hello\n"}}).dump());
  // Mail files are left to the viewer, not read (even when missing).
  r = open_initial_file({"zudoze", (dir.path() / "missing.EML").string()});
  ASSERT_TRUE(r.ok() && r->has_value());
  EXPECT_EQ((*r)->content, "");
  r = open_initial_file({"zudoze", (dir.path() / "missing.md").string()});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "Could not open initial file: No such file or directory (os error 2)");
  r = open_initial_file({"zudoze", bad});
  ASSERT_FALSE(r.ok());
  // Bytes that are not UTF-8 fail the open; the test fixes just the start of the message.
  EXPECT_EQ(r.error().rfind("Could not open initial file: ", 0), 0u);
}

}  // namespace
