/*
 * Drives the sync commands through a real dispatcher: a test builds a Harness over a temporary
 * folder, sends a command, and checks both the direct answer and the events that follow. The
 * answer to sync_folders only tells whether a run was started; how the run went arrives later as a
 * second event, after sync:started. Tests therefore wait on the sink for an event by its number,
 * then wait for the sync threads before they read the diagnostics log or start another run.
 * Deleted notes are looked up in a trash that lies beside the synced folders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>

#include "commands/dispatcher.h"
#include "common/thread_pool.h"
#include "support/folder_trash.h"
#include "sync/plan.h"
#include "sync/sync_run.h"
#include "sync_test_util.h"
#include "support/temp_dir.h"

namespace zudoze::sync {
namespace {

namespace fs = std::filesystem;
using testing::get;
using testing::put;
using testing::TempDir;

// Keeps events in the order they came, so a test can ask for one by its number. The mutex guards
// the list because a run emits while the test thread waits; the members are public so that the
// Harness can take the same lock to count events before a run.
class RecordingSink : public platform::EventSink {
 public:
  void emit(const std::string& event, Json payload) override {
    std::lock_guard<std::mutex> g(mu);
    // The list only grows and is never cleared, so an event keeps its number for the life of the
    // sink.
    events.emplace_back(event, std::move(payload));
    cv.notify_all();
  }
  // Waits for the n-th event and returns it.
  std::pair<std::string, Json> wait(size_t n, std::chrono::seconds limit = std::chrono::seconds(30)) {
    // n counts from 1 and from the sink's creation, not from this call: after one finished run the
    // list holds two events, and the end of the next run is number 4. An event that has already
    // come is returned at once, since the predicate is checked before sleeping.
    std::unique_lock<std::mutex> g(mu);
    cv.wait_for(g, limit, [&] { return events.size() >= n; });
    // On a timeout the caller gets a pair that equals no real event, so its comparison fails with
    // a readable name instead of indexing past the end.
    if (events.size() < n) return {"<none>", Json()};
    // Returned as a copy made under the lock, because a later emit may reallocate the vector.
    return events[n - 1];
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Json>> events;
};

// Wires an app handle to a sink, a trash and a data folder that all live in this object. The
// handle holds plain pointers to its neighbours, so a Harness must outlive every run it starts.
struct Harness {
  Harness() : dispatcher(std::make_shared<ThreadPool>(2), std::make_shared<ThreadPool>(2)) {
    app.events = &sink;
    app.data_dir = tmp / "data";
    app.trash = &trash;
    commands::register_sync_commands(dispatcher);
  }
  // The destructor's body runs before any member is destroyed, so a run still going when a test
  // returns early ends while the app, the sink and the folder exist.
  ~Harness() { wait_for_sync_threads(); }

  // Answers: ok flag and the JSON text.
  std::pair<bool, std::string> call(const std::string& name, nlohmann::json args) {
    // Shared with the callback, so the pair stays valid even if the answer came after this
    // function returned. The result is read straight after dispatch without waiting, so a command
    // that answers later shows up as "<no answer>".
    auto result = std::make_shared<std::pair<bool, std::string>>(false, "<no answer>");
    commands::Call c(name, std::move(args), &app, nullptr, [result](bool ok, std::string json) {
      *result = {ok, std::move(json)};
    });
    EXPECT_TRUE(dispatcher.dispatch(std::move(c)));
    return *result;
  }

  // One whole folder sync through the command: its last event.
  std::pair<std::string, Json> sync(const fs::path& local, const fs::path& remote, Json extra = Json::object(),
                                    std::chrono::seconds limit = std::chrono::seconds(30)) {
    // Counted before the command is sent, since the run may emit its first event before call()
    // returns. Events of earlier runs are skipped this way.
    size_t before;
    {
      std::lock_guard<std::mutex> g(sink.mu);
      before = sink.events.size();
    }
    Json args = {{"module", "kb"},
                 {"localRoot", local.string()},
                 {"remoteRoot", remote.string()},
                 {"device", "Laptop"},
                 {"hold", Json::array()}};
    // Keys in `extra` are added or replace the defaults above, so a test can pass
    // confirmMassDelete without repeating the rest.
    args.update(extra);
    EXPECT_EQ(call("sync_folders", args), std::make_pair(true, std::string("null")));
    // A started run gives two events, sync:started and then sync:done or sync:error, so the second
    // new one is its end. With no events before, this waits for number 2; on the next call, for
    // number 4.
    auto last = sink.wait(before + 2, limit);
    // The last event can arrive before the run's thread has finished, so this wait keeps two runs
    // of one test from overlapping.
    wait_for_sync_threads();
    return last;
  }

  // Declared first because `trash` is built from it, and because members are destroyed in reverse
  // order: the folder goes only after everything that uses paths inside it.
  TempDir tmp;
  ::zudoze::testing::FolderTrash trash{tmp / "trash"};
  RecordingSink sink;
  platform::AppHandle app;
  commands::Dispatcher dispatcher;
};

// Neither the shared folder nor its parent exists at the start, so the run has to create both. A
// null `parallel` is accepted like one that was left out.
TEST(SyncCommands, FolderSyncReportsThroughEventsAndTheLog) {
  Harness h;
  put(h.tmp / "kb/a.md", "a");
  std::string remote = (h.tmp / "shared/new").string();
  auto answer = h.call("sync_folders", {{"module", "kb"},
                                        {"localRoot", (h.tmp / "kb").string()},
                                        {"remoteRoot", remote},
                                        {"device", "Laptop"},
                                        {"hold", nlohmann::json::array()},
                                        {"parallel", nullptr}});
  EXPECT_EQ(answer, std::make_pair(true, std::string("null")));
  auto started = h.sink.wait(1);
  EXPECT_EQ(started.first, "sync:started");
  EXPECT_EQ(dump_json(started.second), R"({"module":"kb"})");
  auto done = h.sink.wait(2);
  ASSERT_EQ(done.first, "sync:done") << dump_json(done.second);
  EXPECT_EQ(dump_json(done.second),
            R"({"module":"kb","report":{"uploaded":1,"downloaded":0,"deletedLocal":0,"deletedRemote":0,"conflicts":0,)"
            R"("warnings":[],"conflictFiles":[],"deletedLocalFiles":[],"deletedRemoteFiles":[]}})");
  EXPECT_EQ(get(fs::path(remote) / "a.md"), "a");
  // The log is read only once the run's thread is over, as sync:done alone does not show that its
  // line has been written.
  wait_for_sync_threads();

  auto log = h.call("read_sync_diag", nlohmann::json::object());
  ASSERT_TRUE(log.first);
  // The first run starts from an empty record of synced files and ends with one entry, a.md, which
  // was also its one upload.
  EXPECT_NE(log.second.find("module=" + remote + " base_before=0 base_after=1 up=1"), std::string::npos) << log.second;
  EXPECT_EQ(h.call("clear_sync_diag", nlohmann::json::object()), std::make_pair(true, std::string("null")));
  // Answers are JSON text, so an empty log is a pair of quotes and not an empty string.
  EXPECT_EQ(h.call("read_sync_diag", nlohmann::json::object()), std::make_pair(true, std::string("\"\"")));
}

// The parent of the remote folder is a regular file, so creating the folder fails with ENOTDIR,
// number 20 on Linux. The command itself still answers ok, because the failure is found in the run
// and reported by its second event.
TEST(SyncCommands, ARemoteFolderThatCannotBeMadeEndsInSyncError) {
  Harness h;
  put(h.tmp / "file", "not a folder");
  std::string remote = (h.tmp / "file/sub").string();
  auto answer = h.call("sync_folders", {{"module", "kb"},
                                        {"localRoot", (h.tmp / "kb").string()},
                                        {"remoteRoot", remote},
                                        {"device", "Laptop"},
                                        {"hold", {"a.md"}},
                                        {"parallel", 2}});
  EXPECT_TRUE(answer.first);
  EXPECT_EQ(h.sink.wait(1).first, "sync:started");
  auto error = h.sink.wait(2);
  ASSERT_EQ(error.first, "sync:error");
  EXPECT_EQ(error.second["module"], "kb");
  EXPECT_EQ(error.second["message"], "Could not create " + remote + ": Not a directory (os error 20)");
  wait_for_sync_threads();
  // A run that ends this early leaves no line in the diagnostics log.
  EXPECT_EQ(h.call("read_sync_diag", nlohmann::json::object()).second, "\"\"");
}

// The refusal must name the argument at fault: first a negative `parallel` with all else in place,
// then a call without `hold`.
TEST(SyncCommands, BadArgumentsAreRefusedBeforeAnyEvent) {
  Harness h;
  auto answer = h.call("sync_folders", {{"module", "kb"},
                                        {"localRoot", "/x"},
                                        {"remoteRoot", "/y"},
                                        {"device", "D"},
                                        {"hold", nlohmann::json::array()},
                                        {"parallel", -1}});
  EXPECT_FALSE(answer.first);
  EXPECT_NE(answer.second.find("invalid args `parallel` for command `sync_folders`"), std::string::npos)
      << answer.second;
  answer = h.call("sync_folders", {{"module", "kb"}, {"localRoot", "/x"}, {"remoteRoot", "/y"}, {"device", "D"}});
  EXPECT_FALSE(answer.first);
  EXPECT_NE(answer.second.find("`hold`"), std::string::npos);
  // Read without the lock, which is enough here because neither call starts a run that could emit.
  EXPECT_TRUE(h.sink.events.empty());
}

// A shared folder chosen inside the Knowledge Base would copy the Knowledge
// Base into itself on every run; one around it would take it in. Folders are
// compared as the file system resolves them, by whole components.
TEST(SyncCommands, NestedFoldersAreRefusedBeforeAnyEvent) {
  Harness h;
  put(h.tmp / "kb/a.md", "a");
  fs::create_directories(h.tmp / "kb/cloud");
  fs::create_directory_symlink(h.tmp / "kb/cloud", h.tmp / "link");
  const std::string inside = "The sync folder is inside the Knowledge Base folder. Pick a folder outside it.";
  const std::string around = "The Knowledge Base folder is inside the sync folder. Pick a different sync folder.";
  // The cases reach the same nesting by different spellings. "other" is never created, so the path
  // through ".." must resolve without it, and "kb2" shares its first letters with "kb" but is a
  // sibling, which a plain text prefix test would take for a nested folder.
  struct Case {
    const char* name;
    fs::path local, remote;
    std::string error;  // empty: the run starts
  } cases[] = {
      {"shared inside", h.tmp / "kb", h.tmp / "kb/cloud/zudoze/kb", inside},
      {"shared inside, through ..", h.tmp / "kb", h.tmp / "other/../kb/cloud/zudoze/kb", inside},
      {"shared inside, through a link", h.tmp / "kb", h.tmp / "link/zudoze/kb", inside},
      {"local inside", h.tmp / "kb", h.tmp.path(), around},
      {"the same folder", h.tmp / "kb", h.tmp / "kb/", "Hub folder and KB folder must be different."},
      {"a name that only starts the same", h.tmp / "kb", h.tmp / "kb2/zudoze/kb", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each round compares against its own starting count; reading it unlocked is fine because the
    // round before waited for its threads.
    size_t before = h.sink.events.size();
    auto answer = h.call("sync_folders", {{"module", "kb"},
                                          {"localRoot", c.local.string()},
                                          {"remoteRoot", c.remote.string()},
                                          {"device", "Laptop"},
                                          {"hold", nlohmann::json::array()}});
    if (c.error.empty()) {
      EXPECT_EQ(answer, std::make_pair(true, std::string("null")));
      EXPECT_EQ(h.sink.wait(before + 2).first, "sync:done");
      wait_for_sync_threads();
      continue;
    }
    // A refusal comes as the direct answer: false, with the message as a quoted JSON string.
    EXPECT_EQ(answer, std::make_pair(false, Json(c.error).dump()));
    // If a run had started in spite of the refusal, this lets it finish, so that its events are
    // counted below instead of being missed.
    wait_for_sync_threads();
    EXPECT_EQ(h.sink.events.size(), before);
  }
  // A refused call must not even create the target folder inside the Knowledge Base, while the one
  // accepted case did copy the note.
  EXPECT_FALSE(fs::exists(h.tmp / "kb/cloud/zudoze"));
  EXPECT_EQ(get(h.tmp / "kb2/zudoze/kb/a.md"), "a");
}

// Twenty synced notes, then the shared folder loses most of them. The run
// refuses before changing anything and says how many notes would go; only
// the confirmation argument lets it delete, and then into the trash.
TEST(SyncCommands, AMassDeletionWaitsForConfirmationAndGoesToTheTrash) {
  // The second case empties the shared folder and adds a tombstone for each note, to show that
  // tombstones which account for every deletion do not lift the need for confirmation.
  struct Case {
    const char* name;
    int removed;
    bool tombstones;  // a tombstone file names every removed note
  };
  for (const Case& c : {Case{"19 of 20 deleted", 19, false}, Case{"emptied, forged tombstones", 20, true}}) {
    SCOPED_TRACE(c.name);
    Harness h;
    fs::path kb = h.tmp / "kb", shared = h.tmp / "shared";
    for (int i = 0; i < 20; ++i) put(kb / ("n" + std::to_string(i) + ".md"), "note " + std::to_string(i));
    // The first run records all 20 notes as synced. Without that record, a note missing from the
    // shared folder would look new on this device and be uploaded again.
    ASSERT_EQ(h.sync(kb, shared).first, "sync:done");
    std::string tombs = "[";
    for (int i = 0; i < c.removed; ++i) {
      std::string name = "n" + std::to_string(i) + ".md";
      fs::remove(shared / name);
      if (i) tombs += ",";
      // The hash is that of the note's real content, so the tombstone fits the local file exactly
      // and cannot be passed over as one for another version.
      tombs += R"({"path":")" + name + R"(","hash":")" + md5_hex("note " + std::to_string(i)) +
               R"(","ts":4102444800000,"device":"elsewhere"})";
    }
    if (c.tombstones) put(shared / kTombstoneFileName, tombs + "]");

    auto refused = h.sync(kb, shared);
    ASSERT_EQ(refused.first, "sync:error");
    EXPECT_EQ(refused.second["message"], "This sync would delete " + std::to_string(c.removed) +
                                             " of the 20 notes on this device, so nothing was synced or deleted. "
                                             "If they were deleted on purpose, sync anyway.");
    // n0.md is among the removed notes in both cases (numbers 0 to 18, or 0 to 19), so it shows
    // whether a deletion was carried out.
    EXPECT_EQ(get(kb / "n0.md"), "note 0");
    EXPECT_TRUE(h.trash.items().empty());
    // An explicit false is no confirmation.
    EXPECT_EQ(h.sync(kb, shared, {{"confirmMassDelete", false}}).first, "sync:error");

    // The refused runs must have left the record of synced files as it was, or this run would no
    // longer see the missing notes as deletions.
    auto done = h.sync(kb, shared, {{"confirmMassDelete", true}});
    ASSERT_EQ(done.first, "sync:done") << dump_json(done.second);
    EXPECT_EQ(done.second["report"]["deletedLocal"], c.removed);
    EXPECT_EQ(get(kb / "n0.md"), "<missing>");
    auto trashed = h.trash.contents();
    ASSERT_EQ(trashed.size(), static_cast<size_t>(c.removed));
    // The content is checked against the original name: n7.md has the stem "n7", which without its
    // first letter gives "note 7".
    for (auto& [from, text] : trashed) EXPECT_EQ(text, "note " + from.stem().string().substr(1)) << from;
  }
}

// Every note deleted on this device: the emptied side stops the run like a
// mass deletion, and the same confirmation lets the deletions reach the
// shared folder.
TEST(SyncCommands, AnEmptiedSideSyncsOnceConfirmed) {
  // Here the deletions go the other way, from this device to the shared folder, and the first sync
  // again provides the record that makes them deletions.
  Harness h;
  fs::path kb = h.tmp / "kb", shared = h.tmp / "shared";
  for (int i = 0; i < 3; ++i) put(kb / ("n" + std::to_string(i) + ".md"), "note " + std::to_string(i));
  ASSERT_EQ(h.sync(kb, shared).first, "sync:done");
  for (int i = 0; i < 3; ++i) fs::remove(kb / ("n" + std::to_string(i) + ".md"));

  auto refused = h.sync(kb, shared);
  ASSERT_EQ(refused.first, "sync:error");
  // rfind with position 0 matches only at the start, so the rest of the message is left open.
  EXPECT_EQ(refused.second["message"].get<std::string>().rfind("The local folder lists no files", 0), 0u)
      << dump_json(refused.second);
  EXPECT_EQ(get(shared / "n0.md"), "note 0");

  auto done = h.sync(kb, shared, {{"confirmMassDelete", true}});
  ASSERT_EQ(done.first, "sync:done") << dump_json(done.second);
  // All three deletions are reported on the remote side, and only after the confirmed run are the
  // shared files gone.
  EXPECT_EQ(done.second["report"]["deletedRemote"], 3);
  EXPECT_EQ(get(shared / "n0.md"), "<missing>");
}

// Names a side cannot carry are left out with a warning in the report and the
// diagnostics line; everything else syncs, names up to 255 bytes included.
TEST(SyncCommands, OddNamesAreLeftOutAndTheRestSyncs) {
  Harness h;
  fs::path kb = h.tmp / "kb", shared = h.tmp / "shared";
  // 252 letters and ".md" make 255 bytes, the longest name common Linux file systems take. Adding
  // ".part" to it would give 260, so the write cannot go through a temporary file named that way.
  const std::string longest = std::string(252, 'l') + ".md", long_folder = std::string(255, 'f');
  put(kb / "plain.md", "plain");
  put(kb / longest, "longest");
  put(kb / long_folder / "234.md", "in a long folder");
  put(kb / "back\\slash.md", "backslash");
  // The single byte E9 is a letter in Latin-1, but in UTF-8 it opens a longer sequence that the
  // following dot breaks.
  put(kb / "latin\xE9.md", "not utf-8");
  put(shared / "remote\\odd.md", "remote backslash");
  auto done = h.sync(kb, shared);
  ASSERT_EQ(done.first, "sync:done") << dump_json(done.second);
  const Json& report = done.second["report"];
  // plain.md, the longest name and the note in the long folder; the two odd local names are not
  // counted.
  EXPECT_EQ(report["uploaded"], 3);
  EXPECT_EQ(get(shared / longest), "longest");
  EXPECT_EQ(get(shared / long_folder / "234.md"), "in a long folder");
  EXPECT_FALSE(fs::exists(shared / "back\\slash.md"));
  EXPECT_FALSE(fs::exists(kb / "remote\\odd.md"));
  std::vector<std::string> warnings = report["warnings"];
  // Sorted so that the comparison does not depend on the order in which the sides report.
  std::sort(warnings.begin(), warnings.end());
  // The invalid byte appears as U+FFFD, which lets the name travel in a JSON payload.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "left out on local: back\\slash.md (the name holds \"\\\" or another part that a sync "
                          "cannot carry)",
                          "left out on local: latin\uFFFD.md (the name is not valid UTF-8)",
                          "left out on remote: remote\\odd.md (the name holds \"\\\" or another part that a sync "
                          "cannot carry)"}));
  // A second run: the same warnings, nothing else to do.
  auto again = h.sync(kb, shared);
  ASSERT_EQ(again.first, "sync:done");
  EXPECT_EQ(again.second["report"]["warnings"].size(), 3u);
  auto log = h.call("read_sync_diag", Json::object());
  EXPECT_NE(log.second.find(" warn=3 locks_seen=1 warn1=left out on "), std::string::npos) << log.second;
}

// Reads the peak resident size from Linux's process status. In a line such as "VmHWM:    5120 kB"
// the label takes six characters; stoull skips the blanks after it and stops at the unit, giving
// 5120. The result is 0 if there is no such line.
uint64_t peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

// A file of 2 GiB (sparse, so the test needs no such disk) is listed, hashed
// and copied in bounded pieces: the process's peak resident size stays far
// below the file's size.
TEST(SyncCommands, AHugeFileIsCopiedInBoundedMemory) {
  Harness h;
  // On disk: the copy is real data, and memory-backed folders would hold it
  // in memory.
  const zudoze::testing::TempDir folder("zudoze-sync-huge");
  const fs::path& base = folder.path();
  const uint64_t size = 2ull << 30;
  fs::create_directories(base / "kb");
  {
    std::ofstream f(base / "kb" / "huge.bin", std::ios::binary);
    f << "start";
    // Writing the three bytes of "end" at size - 3 makes the file exactly 2 GiB long; the gap
    // reads as zeros and takes no disk blocks where sparse files are supported. The enclosing
    // block closes the stream, so everything is written before the sync.
    f.seekp(static_cast<std::streamoff>(size - 3));
    f << "end";
  }
  put(base / "kb" / "small.md", "small");
  // Only the peak from here on counts.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  // Taken after the reset, so memory used by earlier tests in this process does not hide what the
  // copy needs.
  const uint64_t before = peak_resident_kib();
  // Copying and flushing 2 GiB may take long on a busy disk.
  auto done = h.sync(base / "kb", base / "shared", Json::object(), std::chrono::seconds(600));
  ASSERT_EQ(done.first, "sync:done") << dump_json(done.second);
  EXPECT_EQ(done.second["report"]["uploaded"], 2);
  EXPECT_EQ(fs::file_size(base / "shared" / "huge.bin"), size);
  const uint64_t peak = peak_resident_kib();
  // The allowance is 256 * 1024 KiB, that is 256 MiB or an eighth of the file, so holding the
  // whole file in memory would go far beyond it.
  EXPECT_LT(peak, before + 256 * 1024) << "peak resident KiB " << peak << ", before " << before;
}

// The text "yes" must be refused, not taken as true, since this argument permits deletions. The
// other arguments are complete, so the refusal can only be about this one.
TEST(SyncCommands, TheConfirmationMustBeABoolean) {
  Harness h;
  auto answer = h.call("sync_folders", {{"module", "kb"},
                                        {"localRoot", "/x"},
                                        {"remoteRoot", "/y"},
                                        {"device", "D"},
                                        {"hold", Json::array()},
                                        {"confirmMassDelete", "yes"}});
  EXPECT_FALSE(answer.first);
  EXPECT_NE(answer.second.find("`confirmMassDelete`"), std::string::npos) << answer.second;
}

}  // namespace
}  // namespace zudoze::sync
