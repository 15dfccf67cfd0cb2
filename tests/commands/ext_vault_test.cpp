// External-folder and share commands on this platform: each reads its
// arguments in order, then answers its plugin's fixed message.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/dispatch_harness.h"

namespace {

using zudoze::testing::DispatchHarness;

// Runs a table of commands through a dispatch harness and checks that each one fails in a fixed
// way. One table gives each command its keys and its message, and the table-driven tests build
// their JSON arguments from it. With all keys present as strings, the answer is the message
// itself; a missing key or a number in its place gives an argument error naming that key. Key
// order in the table therefore matters: it decides which missing key is expected to be named
// first.
const std::string kVault = "External-folder vaults are only available on iOS/iPadOS.";
const std::string kShare = "Share-sheet export is only available on iOS/iPadOS.";

struct Row {
  const char* command;
  std::vector<const char*> keys;  // in reading order
  const std::string* message;
};

// Built once on first use and never changed, so references to its rows stay valid across threads
// and after a loop ends.
const std::vector<Row>& rows() {
  static const std::vector<Row> r = {
      {"ext_vault_pick", {}, &kVault},
      {"ext_vault_forget", {"bookmarkId"}, &kVault},
      {"ext_vault_list", {"bookmarkId", "relDir"}, &kVault},
      {"ext_vault_read", {"bookmarkId", "relPath"}, &kVault},
      {"ext_vault_read_bytes", {"bookmarkId", "relPath"}, &kVault},
      {"ext_vault_write", {"bookmarkId", "relPath", "content"}, &kVault},
      {"ext_vault_create", {"bookmarkId", "relPath", "content"}, &kVault},
      {"ext_vault_mkdir", {"bookmarkId", "relDir"}, &kVault},
      {"ext_vault_trash", {"bookmarkId", "relPath"}, &kVault},
      {"ext_vault_list_trash", {"bookmarkId"}, &kVault},
      {"ext_vault_restore_trash", {"bookmarkId", "trashedName"}, &kVault},
      {"ext_vault_delete_trash", {"bookmarkId", "trashedName"}, &kVault},
      {"ext_vault_rename", {"bookmarkId", "fromRel", "toRel"}, &kVault},
      {"ext_vault_empty_trash", {"bookmarkId"}, &kVault},
      {"mobile_export_render_pdf", {"html", "fileName"}, &kShare},
      {"mobile_export_write_file", {"base64", "fileName"}, &kShare},
      {"mobile_export_share", {"path"}, &kShare},
  };
  return r;
}

// Empty strings are enough here, since the argument check looks for presence and type, not
// content.
nlohmann::json full_args(const Row& r) {
  nlohmann::json args = nlohmann::json::object();
  for (const char* k : r.keys) args[k] = "";
  return args;
}

std::string missing(const Row& r, const std::string& key) {
  return "invalid args `" + key + "` for command `" + r.command + "`: command " + r.command + " missing required key " +
         key;
}

TEST(PlatformAnswers, MessagesAreExact) {
  EXPECT_EQ(kVault.size(), 56u);
  EXPECT_EQ(kShare.size(), 51u);
}

TEST(PlatformAnswers, EveryCommandAnswersItsMessageWhateverTheValues) {
  DispatchHarness h;
  for (const auto& r : rows()) {
    SCOPED_TRACE(r.command);
    for (const char* value : {"", "never-picked", "../../etc/passwd", "zudoze-vault://x/y.md"}) {
      nlohmann::json args = nlohmann::json::object();
      for (const char* k : r.keys) args[k] = value;
      args["unknownKey"] = 5;  // extra keys are ignored
      auto a = h.call(r.command, args);
      ASSERT_TRUE(a.has_value()) << "not routed";
      EXPECT_FALSE(a->ok);
      // Compares the whole serialized answer, quotes included, so a message wrapped in an object
      // would fail.
      EXPECT_EQ(a->json, nlohmann::json(*r.message).dump());  // a plain string, nothing added
    }
  }
}

TEST(PlatformAnswers, ArgumentsAreCheckedBeforeTheMessage) {
  DispatchHarness h;
  for (const auto& r : rows()) {
    // A command without keys, such as ext_vault_pick, skips this loop.
    for (size_t i = 0; i < r.keys.size(); ++i) {
      SCOPED_TRACE(std::string(r.command) + " without " + r.keys[i]);
      // Dropping key i (and everything after it) names key i.
      nlohmann::json args = nlohmann::json::object();
      // For ext_vault_write with i = 1 only bookmarkId is sent; relPath and content are both
      // absent, and the error must name relPath.
      for (size_t k = 0; k < i; ++k) args[r.keys[k]] = "x";
      auto a = h.call(r.command, args);
      ASSERT_TRUE(a.has_value());
      EXPECT_FALSE(a->ok);
      EXPECT_EQ(a->error(), missing(r, r.keys[i]));

      // A number where text belongs is refused by the argument check.
      nlohmann::json typed = full_args(r);
      // The other keys stay valid strings, so the error can only come from key i.
      typed[r.keys[i]] = 7;
      auto b = h.call(r.command, typed);
      ASSERT_TRUE(b.has_value());
      EXPECT_EQ(b->error(), "invalid args `" + std::string(r.keys[i]) + "` for command `" + r.command +
                                "`: invalid type: integer `7`, expected a string");
    }
  }
}

TEST(PlatformAnswers, RenameWithNeitherPathNamesFromRel) {
  DispatchHarness h;
  auto a = h.call("ext_vault_rename", {{"bookmarkId", "b"}});
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->error(),
            "invalid args `fromRel` for command `ext_vault_rename`: command ext_vault_rename missing required key "
            "fromRel");
}

TEST(PlatformAnswers, ManyCallsAtOnceEachGetTheirOwnAnswer) {
  DispatchHarness h;
  // Declared after the harness, so it is destroyed first: futures from std::async block until
  // their calls end, even when an assertion leaves the test early.
  std::vector<std::future<std::optional<zudoze::testing::Answer>>> pending;
  for (int round = 0; round < 4; ++round)
    for (const auto& r : rows())
      pending.push_back(std::async(std::launch::async, [&h, &r] { return h.call(r.command, full_args(r)); }));
  size_t i = 0;
  for (auto& f : pending) {
    // Futures were queued in table order, round after round, so the remainder finds the row: with
    // 17 rows, future 20 belongs to row 3, ext_vault_read.
    const auto& r = rows()[i++ % rows().size()];
    auto a = f.get();
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->error(), *r.message) << r.command;
  }
}

}  // namespace
