/*
 * Drives the command dispatcher from name lookup to the final answer. A harness supplies a
 * dispatcher with its handlers, and its call() returns the answer, or nothing when the name is not
 * recognised. Where the real command would get in the way, a test puts a small probe handler under
 * an existing name, since add() refuses names outside the table. The argument tests compare whole
 * error texts, and the later ones check that a request gets one answer whatever its handler does,
 * and that a slow command does not hold up a fast one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

#include "support/dispatch_harness.h"

using zudoze::Json;
using zudoze::commands::Call;
using zudoze::commands::Dispatcher;
using zudoze::testing::DispatchHarness;

namespace {

TEST(CommandNames, EveryNameIsFoundAndNothingElse) {
  // The lookup must return the row's own index, so a name that occurred twice in the table would
  // fail here for one of its rows.
  for (size_t i = 0; i < zudoze::commands::kCommandCount; ++i)
    EXPECT_EQ(zudoze::commands::find_command(zudoze::commands::kCommands[i].name), static_cast<int>(i));
  // Near misses: other letter case, a trailing space, one character too few or too many, and
  // nothing at all. A lookup that compared only a prefix or ignored case would accept some of
  // them.
  for (const char* wrong : {"KB_LIST", "kb_list ", "kb_lis", "kb_listx", "Kb_list", "", "abcdef",
                            "abcdefghijklmnopqrstuvwxy", "plugin:fs|read_dir"})
    EXPECT_EQ(zudoze::commands::find_command(wrong), -1) << wrong;
}

// The rows the window host adds itself, as it needs the desktop.
constexpr std::string_view kDesktopRows[] = {"export_pdf_native", "print_native"};

// Compares in both directions: a row added to the table without a handler fails, and so does a
// desktop row that the harness routes after all. A new row that only the window host can serve has
// to be listed in kDesktopRows.
TEST(Dispatcher, EveryCommandRowHasAHandler) {
  DispatchHarness h;
  for (const auto& row : zudoze::commands::kCommands) {
    bool desktop = std::find(std::begin(kDesktopRows), std::end(kDesktopRows), row.name) != std::end(kDesktopRows);
    EXPECT_EQ(h.dispatcher.routed(row.name), !desktop) << row.name;
  }
}

TEST(Dispatcher, AddingAnUnknownNameIsRefused) {
  DispatchHarness h;
  // The unary plus turns the lambda into a plain function pointer, the form in which the other
  // handlers are passed to add().
  EXPECT_THROW(h.dispatcher.add(
                   "kb_lis", +[](Call&) {}),
               std::logic_error);
}

TEST(Dispatcher, UnrecognisedNamesAreLeftToTheFramework) {
  DispatchHarness h;
  // An empty result means that dispatch declined the call, which is different from an answer that
  // reports a failure.
  for (const char* wrong : {"KB_LIST", "kb_list ", "abcdef", "abcdefghijklmnopqrstuvwxy"})
    EXPECT_FALSE(h.call(wrong).has_value()) << wrong;
}

struct ArgCase {
  // Becomes part of the test's name, so it must be unique in its table and hold only letters,
  // digits and underscores.
  const char* name;
  const char* command;
  const char* args;
  const char* error;  // exact failure text
};

class ArgumentFailures : public ::testing::TestWithParam<ArgCase> {};

TEST_P(ArgumentFailures, AnswerTheExactText) {
  DispatchHarness h;
  const auto& p = GetParam();
  auto a = h.call(p.command, nlohmann::json::parse(p.args));
  ASSERT_TRUE(a.has_value());
  EXPECT_FALSE(a->ok);
  EXPECT_EQ(a->error(), p.error);
}

// A body that is not an object is treated like an object without the key: body_not_object expects
// the same text as missing_list. A null value is a different failure, reported as a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentFailures,
    ::testing::Values(
        ArgCase{"missing_list", "filter_supported_paths", "{}",
                "invalid args `paths` for command `filter_supported_paths`: command filter_supported_paths missing "
                "required key paths"},
        ArgCase{"null_list", "filter_supported_paths", R"({"paths":null})",
                "invalid args `paths` for command `filter_supported_paths`: invalid type: null, expected a sequence"},
        ArgCase{"list_with_number", "filter_supported_paths", R"({"paths":["a.md",5]})",
                "invalid args `paths` for command `filter_supported_paths`: invalid type: integer `5`, expected a "
                "string"},
        ArgCase{"list_is_map", "filter_supported_paths", R"({"paths":{}})",
                "invalid args `paths` for command `filter_supported_paths`: invalid type: map, expected a sequence"},
        ArgCase{"body_not_object", "filter_supported_paths", R"([1,2])",
                "invalid args `paths` for command `filter_supported_paths`: command filter_supported_paths missing "
                "required key paths"}),
    [](const auto& info) { return std::string(info.param.name); });

// With a bytes payload there are no keys to look up, so the failure names the first key the
// command asks for.
TEST(Dispatcher, BytesPayloadIsRefusedPerKey) {
  DispatchHarness h;
  auto a = h.call("filter_supported_paths", nullptr, /*bytes_payload=*/true);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->error(),
            "invalid args `paths` for command `filter_supported_paths`: command filter_supported_paths expected a "
            "value for key paths but the IPC call used a bytes payload");
}

TEST(Dispatcher, UnknownKeysAreIgnoredAndResultsKeepOrder) {
  DispatchHarness h;
  // Covers filtering, order and repetition at once: x.png is dropped, b.md stays ahead of a.md,
  // and its second occurrence is kept.
  auto a = h.call("filter_supported_paths", {{"paths", {"b.md", "x.png", "a.md", "b.md"}}, {"extra", 1}, {"app", 2}});
  ASSERT_TRUE(a && a->ok);
  EXPECT_EQ(a->json, R"(["b.md","a.md","b.md"])");
  auto p = h.call("app_platform", {{"state", "x"}});
  ASSERT_TRUE(p && p->ok);
  EXPECT_EQ(p->json, "\"desktop\"");
}

// Count readers and the other kinds, exercised through a private dispatcher
// with a probe command borrowed from the table.
struct KindCase {
  const char* name;
  const char* args;
  bool ok;
  // The reply's JSON when `ok` is true, otherwise the decoded error text.
  const char* answer;
};

// Reads one required count, one optional count and one optional text, then echoes them. A reader
// that returns false has already answered with the failure, so the probe just returns. The ||
// chain stops at the first failure, which makes keep, parallel, password the order in which errors
// are reported.
void probe_counts(Call& c) {
  uint64_t n;
  std::optional<uint64_t> opt;
  std::optional<std::string> pw;
  if (!c.count("keep", n) || !c.opt_count("parallel", opt) || !c.opt_text("password", pw)) return;
  Json j = Json::object();
  j["keep"] = n;
  // None is echoed as null, so an absent key and an explicit null give the same answer.
  j["parallel"] = opt ? Json(*opt) : Json(nullptr);
  j["password"] = pw ? Json(*pw) : Json(nullptr);
  c.reply_json(j);
}

class ArgumentKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ArgumentKinds, ReadAsTheTableSays) {
  DispatchHarness h;
  // Takes the place of the handler that the harness has for this name. The error texts contain the
  // command's name, so the table's expectations are tied to the name chosen here.
  h.dispatcher.add("kb_backup_zip", &probe_counts);
  const auto& p = GetParam();
  auto a = h.call("kb_backup_zip", nlohmann::json::parse(p.args));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ok, p.ok);
  EXPECT_EQ(a->ok ? a->json : a->error(), p.answer);
}

// The row max_u64 uses 18446744073709551615, 2 to the power 64 less 1. It must come back digit for
// digit, which it would not after a detour through a double. Null is refused for the required
// count but means none for the optional members.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentKinds,
    ::testing::Values(
        KindCase{"all_absent_but_count", R"({"keep":3})", true, R"({"keep":3,"parallel":null,"password":null})"},
        KindCase{"nulls_are_none", R"({"keep":0,"parallel":null,"password":null})", true,
                 R"({"keep":0,"parallel":null,"password":null})"},
        KindCase{"max_u64", R"({"keep":18446744073709551615,"parallel":2})", true,
                 R"({"keep":18446744073709551615,"parallel":2,"password":null})"},
        KindCase{"count_missing", R"({})", false,
                 "invalid args `keep` for command `kb_backup_zip`: command kb_backup_zip missing required key keep"},
        KindCase{"count_null", R"({"keep":null})", false,
                 "invalid args `keep` for command `kb_backup_zip`: invalid type: null, expected u64"},
        KindCase{"count_negative", R"({"keep":-1})", false,
                 "invalid args `keep` for command `kb_backup_zip`: invalid value: integer `-1`, expected u64"},
        KindCase{"count_fraction", R"({"keep":2.5})", false,
                 "invalid args `keep` for command `kb_backup_zip`: invalid type: floating point `2.5`, expected u64"},
        KindCase{"count_string", R"({"keep":"2"})", false,
                 "invalid args `keep` for command `kb_backup_zip`: invalid type: string \"2\", expected u64"},
        KindCase{"optional_count_negative", R"({"keep":1,"parallel":-1})", false,
                 "invalid args `parallel` for command `kb_backup_zip`: invalid value: integer `-1`, expected u64"},
        KindCase{"optional_count_fraction", R"({"keep":1,"parallel":2.5})", false,
                 "invalid args `parallel` for command `kb_backup_zip`: invalid type: floating point `2.5`, expected "
                 "u64"},
        KindCase{"optional_text_number", R"({"keep":1,"password":5})", false,
                 "invalid args `password` for command `kb_backup_zip`: invalid type: integer `5`, expected a string"},
        // The first failing argument stops the reading: later ones are not looked at.
        KindCase{"first_failure_wins", R"({"parallel":-1})", false,
                 "invalid args `keep` for command `kb_backup_zip`: command kb_backup_zip missing required key keep"}),
    [](const auto& info) { return std::string(info.param.name); });

void probe_text(Call& c) {
  std::string path, content;
  if (!c.text("path", path) || !c.text("content", content)) return;
  c.reply_value(path + content);
}

TEST(Dispatcher, TextArgumentsReadInOrder) {
  DispatchHarness h;
  h.dispatcher.add("write_text_file", &probe_text);
  // The content is there and the path is not, so the path's error shows that reading follows the
  // handler's order and not the keys that were sent.
  auto a = h.call("write_text_file", {{"content", "x"}});
  EXPECT_EQ(a->error(),
            "invalid args `path` for command `write_text_file`: command write_text_file missing required key path");
  a = h.call("write_text_file", {{"path", "p"}});
  EXPECT_EQ(a->error(),
            "invalid args `content` for command `write_text_file`: command write_text_file missing required key "
            "content");
  // For a required text a null is not the same as a missing key: it gets the wrong-type message.
  a = h.call("write_text_file", {{"path", nullptr}, {"content", "x"}});
  EXPECT_EQ(a->error(), "invalid args `path` for command `write_text_file`: invalid type: null, expected a string");
  a = h.call("write_text_file", {{"path", "p"}, {"content", "x"}});
  EXPECT_TRUE(a->ok);
  EXPECT_EQ(a->json, "\"px\"");
}

void silent_handler(Call&) {}
// Only the first reply may reach the responder; the second value and the late failure must be
// dropped.
void double_answer(Call& c) {
  c.reply_value(1);
  c.reply_value(2);
  c.fail("three");
}
void throwing_handler(Call&) { throw std::runtime_error("boom"); }
// Throws something that is not a std::exception, so there is no what() to pass on and the
// dispatcher has to supply a text of its own.
void throwing_other(Call&) { throw 42; }

TEST(Dispatcher, EveryRequestIsAnsweredExactlyOnce) {
  DispatchHarness h;
  h.dispatcher.add("kb_list", &silent_handler);
  h.dispatcher.add("kb_search", &double_answer);
  h.dispatcher.add("kb_create", &throwing_handler);
  h.dispatcher.add("backup_read", &throwing_handler);
  h.dispatcher.add("backup_write", &throwing_other);
  // Filled and read without a lock or a wait. That works only while these three commands answer
  // before dispatch returns; a command that runs on a pool must go through h.call, as the two
  // below do.
  std::vector<std::pair<bool, std::string>> answers;
  for (const char* name : {"kb_list", "kb_search", "kb_create"}) {
    Call c(name, nlohmann::json::object(), &h.app, &h.state,
           [&](bool ok, std::string json) { answers.emplace_back(ok, json); });
    ASSERT_TRUE(h.dispatcher.dispatch(std::move(c)));
  }
  ASSERT_EQ(answers.size(), 3u);
  // The answers are raw JSON here, so error strings carry their quotes; error() further down
  // returns them decoded.
  EXPECT_EQ(answers[0], std::make_pair(false, std::string("\"command kb_list ended without an answer\"")));
  EXPECT_EQ(answers[1], std::make_pair(true, std::string("1")));
  EXPECT_EQ(answers[2], std::make_pair(false, std::string("\"boom\"")));
  auto a = h.call("backup_read");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->error(), "boom");
  a = h.call("backup_write");
  ASSERT_TRUE(a);
  // The thrown 42 has no message, so the answer names the command instead.
  EXPECT_EQ(a->error(), "the blocking job of backup_write ended abnormally");
}

// Shared by the test and slow_task, which run on different threads, hence atomic. It outlives a
// single run of the test, so the test sets it to 0 before it dispatches anything.
std::atomic<int> g_release{0};
// Waits for the test to let it go, but not past the test's own limits: a
// broken dispatcher fails the test instead of holding the pool.
void slow_task(Call& c) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (g_release.load() == 0 && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // If the time limit ended the loop, the answer says so and the comparison in the test fails with
  // a telling text.
  c.reply_value(std::string(g_release.load() ? "slow" : "never released"));
}
void fast_task(Call& c) { c.reply_value(std::string("fast")); }

// The slow command is sent first and held until the fast one has answered, so the expected order
// is the reverse of the order of sending.
TEST(Dispatcher, AsynchronousAnswersArriveInTheOrderTheyFinish) {
  DispatchHarness h;
  h.dispatcher.add("ext_vault_pick", &slow_task);
  h.dispatcher.add("ext_vault_list", &fast_task);
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> order;
  // May run on pool threads, so each change to `order` is made under the mutex that the waiting
  // test uses.
  auto responder = [&](bool, std::string json) {
    std::lock_guard lock(mu);
    order.push_back(json);
    cv.notify_all();
  };
  g_release = 0;
  ASSERT_TRUE(h.dispatcher.dispatch(Call("ext_vault_pick", {}, &h.app, &h.state, responder)));
  ASSERT_TRUE(h.dispatcher.dispatch(Call("ext_vault_list", {}, &h.app, &h.state, responder)));
  {
    // The braces release `mu` before it is locked again below; locking a std::mutex twice on one
    // thread is undefined.
    std::unique_lock lock(mu);
    // The result of the wait is not needed: if the fast answer is held up behind the slow one, the
    // wait times out, the release lets "slow" in first, and the order check fails.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() == 1; });
  }
  g_release = 1;
  std::unique_lock lock(mu);
  cv.wait_for(lock, std::chrono::seconds(10), [&] { return order.size() == 2; });
  // Must be fatal, as the lines below index both elements.
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], "\"fast\"");
  EXPECT_EQ(order[1], "\"slow\"");
}

TEST(Dispatcher, HandOffCommands) {
  DispatchHarness h;
  // Nothing in this test has collected the path yet, so it is queued. The first take must return
  // it and the second an empty list, which shows that taking also clears the queue.
  h.state.queue_open_if_not_ready("/n/b.md");
  auto a = h.call("take_pending_open");
  EXPECT_EQ(a->json, R"(["/n/b.md"])");
  a = h.call("take_pending_open");
  EXPECT_EQ(a->json, "[]");
  a = h.call("open_initial_file");
  EXPECT_EQ(a->json, "null");
}

}  // namespace
