// Whole Drive sync runs of two devices against the loopback fake Drive: the
// token step with its refresh and revocation, the folder preparation, the
// runs themselves, and the engine's randomised model over the Drive store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "common/fs.h"
#include "crypto/crypto.h"
#include "drive/drive_sync.h"
#include "google/fake_drive.h"
#include "google/oauth.h"
#include "platform/secret_store.h"
#if __has_include("sync/sync_model.h")
#include "support/folder_trash.h"
#include "support/locked_secrets.h"
#include "sync/sync_model.h"
#include "support/temp_dir.h"
// Turns on the model backend and its test at the end, so the rest builds where sync_model.h is
// absent.
#define ZUDOZE_HAVE_SYNC_MODEL 1
#endif

namespace zudoze {
namespace {

using testing::FakeDrive;
using testing::Fault;
namespace fs = std::filesystem;

// One simulated machine. app holds plain pointers to secrets and trash, so both must live as long
// as app is used.
struct Device {
  fs::path root;
  std::unique_ptr<::zudoze::testing::FolderTrash> trash;
  std::unique_ptr<platform::KeyFileSecretStore> secrets;
  platform::AppHandle app;
};

class Events : public platform::EventSink {
 public:
  void emit(const std::string& event, Json payload) override {
    // start_drive_sync emits from its own thread, so a reader takes the same lock before looking
    // at seen.
    std::lock_guard lock(mu);
    seen.emplace_back(event, std::move(payload));
  }
  std::mutex mu;
  std::vector<std::pair<std::string, Json>> seen;
};

class DriveSync : public ::testing::Test {
 protected:
  // Each device gets its own notes folder, key directory, data directory and trash. They share one
  // fake Drive and one event list, so what one run uploads is what the other finds.
  void SetUp() override {
    dir = zudoze::testing::make_temp_dir("zudoze-drive-sync");
    for (int i = 0; i < 2; ++i) {
      auto& d = devices[i];
      d.root = dir / ("kb" + std::to_string(i));
      fs::create_directories(d.root);
      d.secrets = std::make_unique<platform::KeyFileSecretStore>(dir / ("keys" + std::to_string(i)));
      d.app.data_dir = dir / ("data" + std::to_string(i));
      d.app.secrets = d.secrets.get();
      d.app.events = &events;
      d.trash = std::make_unique<::zudoze::testing::FolderTrash>(dir / ("trash" + std::to_string(i)));
      d.app.trash = d.trash.get();
      drive.configure(d.app.settings);
      // An hour of validity keeps the runs clear of the refresh step unless a test saves another
      // token.
      connect(d, "good-token", 3'600'000);
    }
  }
  void TearDown() override { fs::remove_all(dir); }

  // Overwrites the saved token. The expiry is counted from now, so 0 gives a token that has
  // already run out. A failed ASSERT here leaves only this helper, not the calling test.
  void connect(Device& d, const std::string& access, int64_t valid_for_ms, const std::string& refresh = "rt") {
    ASSERT_TRUE(
        google::save_google_token(d.app, {refresh, access, static_cast<uint64_t>(now_unix_ms() + valid_for_ms)}).ok());
  }
  // Runs one sync on the calling thread and returns its report or error. Retry waits go to the
  // recording sleeper instead of the default hook.
  Result<sync::SyncReport> run(int i, const std::string& folder = "zudoze/kb") {
    drive::DriveSyncArgs a;
    a.module = "kb";
    a.local_root = devices[i].root.string();
    a.drive_folder = folder;
    a.device = "dev" + std::to_string(i);
    return drive::run_drive_sync(devices[i].app, a, drive::DriveSyncHooks{sleeper.fn(), {}});
  }
  void put(int i, const std::string& rel, const std::string& text) {
    fs::create_directories((devices[i].root / rel).parent_path());
    ASSERT_TRUE(write_file_atomic(devices[i].root / rel, text).ok());
  }
  // Maps each file's path relative to the root to its text. Folders are skipped, so an empty one
  // left over makes no difference to a comparison.
  std::map<std::string, std::string> local(int i) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(devices[i].root))
      if (e.is_regular_file()) out[fs::relative(e.path(), devices[i].root).string()] = *read_file(e.path());
    return out;
  }
  // The notes on Drive, without the engine's own files.
  std::map<std::string, std::string> notes_on_drive() {
    auto all = drive.tree(kb_folder());
    // Only the first character of the whole path is tested: ".x/y" is dropped, but "notes/.x"
    // stays and would show up in a comparison.
    std::erase_if(all, [](auto& kv) { return kv.first[0] == '.'; });
    return all;
  }
  // Looks the folder up anew each time, since a run may have made another one. Gives an empty
  // string while either level is missing.
  std::string kb_folder() {
    auto top = drive.find("root", "zudoze");
    return top ? drive.find(*top, "kb").value_or("") : "";
  }

  FakeDrive drive;
  testing::RecordingSleeper sleeper;
  Events events;
  fs::path dir;
  Device devices[2];
};

TEST_F(DriveSync, TwoDevicesConverge) {
  put(0, "a.md", "alpha");
  put(0, "notes/b.md", "beta");
  auto r0 = run(0);
  ASSERT_TRUE(r0.ok()) << r0.error();
  // Counts notes only: the engine's own files on Drive are not part of the number.
  EXPECT_EQ(r0->uploaded, 2u);
  EXPECT_EQ(notes_on_drive(), (std::map<std::string, std::string>{{"a.md", "alpha"}, {"notes/b.md", "beta"}}));

  auto r1 = run(1);
  ASSERT_TRUE(r1.ok()) << r1.error();
  EXPECT_EQ(r1->downloaded, 2u);
  EXPECT_EQ(local(1), local(0));

  put(1, "notes/b.md", "beta 2");
  put(1, "c.md", "gamma");
  ASSERT_TRUE(run(1).ok());
  // Deleted before this device has seen the edits of the other, so its next run must send a
  // deletion and fetch two changes at once.
  fs::remove(devices[0].root / "a.md");
  auto back = run(0);
  ASSERT_TRUE(back.ok()) << back.error();
  // Device 1 last ran before the deletion reached Drive, so it needs this further run to drop
  // a.md.
  ASSERT_TRUE(run(1).ok());
  EXPECT_EQ(local(0), (std::map<std::string, std::string>{{"c.md", "gamma"}, {"notes/b.md", "beta 2"}}));
  EXPECT_EQ(local(1), local(0));
  EXPECT_EQ(notes_on_drive(), local(0));

  // Nothing changed anywhere: the next run is quiet.
  auto quiet = run(0);
  ASSERT_TRUE(quiet.ok());
  // The counters are unsigned, so a sum of zero means that every one of them is zero.
  EXPECT_EQ(quiet->uploaded + quiet->downloaded + quiet->deletedLocal + quiet->deletedRemote, 0u);
}

TEST_F(DriveSync, EventsOfTheCommand) {
  put(0, "a.md", "x");
  drive::DriveSyncArgs a{"kb", devices[0].root.string(), "zudoze/kb", "dev", {}, std::nullopt};
  drive::start_drive_sync(devices[0].app, a, drive::DriveSyncHooks{sleeper.fn(), {}});
  // Waiting after each start fixes the order of the events: started and done of the first run come
  // before those of the second.
  drive::wait_for_drive_sync_threads();
  // Nothing is left of this path once blanks and slashes are taken away, so the second run ends in
  // an error.
  a.drive_folder = " / ";
  drive::start_drive_sync(devices[0].app, a, drive::DriveSyncHooks{sleeper.fn(), {}});
  drive::wait_for_drive_sync_threads();
  std::lock_guard lock(events.mu);
  ASSERT_EQ(events.seen.size(), 4u);
  EXPECT_EQ(events.seen[0].first, "sync:started");
  EXPECT_EQ(events.seen[0].second, Json({{"module", "kb"}}));
  EXPECT_EQ(events.seen[1].first, "sync:done");
  EXPECT_EQ(events.seen[1].second["report"]["uploaded"], 1);
  EXPECT_EQ(events.seen[3].first, "sync:error");
  EXPECT_EQ(events.seen[3].second["message"], "Drive folder path is empty");
}

TEST_F(DriveSync, TokenStep) {
  auto& d = devices[0];
  // The form must carry the saved refresh token "rt". The client id after it is left open.
  const auto refresh_form_start = std::string("grant_type=refresh_token&refresh_token=rt&client_id=");
  struct Case {
    const char* name;
    std::string access;
    int64_t valid_for_ms;
    std::optional<std::pair<int, std::string>> answer;
    std::string error;  // empty: the run succeeds
    bool token_file_kept;
    bool refreshed;
  };
  // The first two rows enclose the refresh margin: 120 s left is used as it is, 30 s left is
  // refreshed. Of the failures, only invalid_grant deletes the token file; a 401 status reports an
  // expired connection but keeps it. The last row shows that the status decides, not the digits in
  // the body.
  const std::vector<Case> cases = {
      {"valid for two minutes", "good-token", 120'000, std::nullopt, "", true, false},
      {"expires in 30 s", "old", 30'000,
       std::make_pair(200, std::string(R"({"access_token":"good-token","expires_in":3600})")), "", true, true},
      {"empty access token", "", 3'600'000,
       std::make_pair(200, std::string(R"({"access_token":"good-token","refresh_token":"other"})")), "", true, true},
      {"revoked grant", "old", 0, std::make_pair(400, std::string(R"({"error":"invalid_grant"})")),
       google::kExpiredConnection, false, false},
      {"status 401", "old", 0, std::make_pair(401, std::string(R"({"error":"unauthorized_client"})")),
       google::kExpiredConnection, true, false},
      {"a 401 in some other text", "old", 0, std::make_pair(500, std::string("upstream said 401")),
       "Google token endpoint returned 500 Internal Server Error: upstream said 401", true, false},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    connect(d, c.access, c.valid_for_ms);
    if (c.answer) drive.queue_token_answer(c.answer->first, c.answer->second);
    // The forms pile up over the cases, so each case compares with the count taken before its run.
    const size_t forms = drive.token_forms().size();
    drive.clear_log();
    auto r = run(0);
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.error();
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), c.error);
      EXPECT_EQ(drive.count("GET", "/drive/"), 0u);  // no Drive request after a failed token step
    }
    EXPECT_EQ(drive.token_forms().size() - forms, c.answer ? 1u : 0u);
    if (c.answer) {
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(drive.token_forms().back().rfind(refresh_form_start, 0), 0u);
    }
    auto t = google::load_google_token(d.app);
    EXPECT_EQ(t.has_value(), c.token_file_kept);
    if (t && c.refreshed) {
      EXPECT_EQ(t->accessToken, "good-token");
      EXPECT_EQ(t->refreshToken, "rt");  // a refresh token in the answer is not taken
      // Also holds for the answer without expires_in: a missing lifetime must not leave a token
      // that is due for refresh at once.
      EXPECT_GT(t->expiresAtMs, static_cast<uint64_t>(now_unix_ms() + 60'000));
    }
  }
  // No token file at all, and below an access token good for an hour but without a refresh token,
  // both count as an expired connection.
  fs::remove(d.app.data_dir / "google-token.json");
  EXPECT_EQ(run(0).error(), google::kExpiredConnection);
  connect(d, "good-token", 3'600'000, "");
  EXPECT_EQ(run(0).error(), google::kExpiredConnection);
}

// A locked keyring is not an expired connection: the run says what to do and
// the token file stays for when the keyring is open again.
TEST_F(DriveSync, ALockedKeyringIsNotAnExpiredConnection) {
  auto& d = devices[0];
  ::zudoze::testing::LockableSecrets keyring(d.secrets.get());
  // The wrapper stands in front of the store that SetUp saved the token with, so the same token is
  // readable again after unlocking.
  d.app.secrets = &keyring;
  keyring.locked = true;
  auto r = run(0);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), platform::kKeyringLocked);
  EXPECT_EQ(drive.count("GET", "/drive/"), 0u);
  EXPECT_TRUE(fs::exists(d.app.data_dir / "google-token.json"));
  keyring.locked = false;
  EXPECT_TRUE(run(0).ok());
}

TEST_F(DriveSync, FolderPreparation) {
  google::HttpClient http;
  auto cfg = drive.config();
  auto ensure = [&](const std::string& f) {
    return drive::prepare_drive_folder(http, "good-token", f, cfg, sleeper.fn());
  };
  // Blanks around each part are cut, not just those at the ends: this gives "Notes" with "Daily"
  // inside.
  auto nested = ensure(" Notes / Daily ");
  ASSERT_TRUE(nested.ok()) << nested.error();
  auto notes = drive.find("root", "Notes");
  ASSERT_TRUE(notes.has_value());
  EXPECT_EQ(drive.find(*notes, "Daily").value_or(""), *nested);
  // Asking again finds the existing folders: the same id comes back and no twin is made.
  EXPECT_EQ(*ensure("Notes/Daily"), *nested);
  // Empty parts are skipped, so "a//b/" means a, then b.
  auto ab = ensure("a//b/");
  ASSERT_TRUE(ab.ok());
  EXPECT_EQ(drive.find(*drive.find("root", "a"), "b").value_or(""), *ab);
  for (const char* empty : {"", "/", "   "}) EXPECT_EQ(ensure(empty).error(), "Drive folder path is empty");

  // Two folders of one name: every device settles on the oldest, whatever
  // order the server lists them in.
  auto older = drive.add_folder("root", "twin");
  drive.add_folder("root", "twin");
  // Puts the younger twin first in the listing, so code that took the first match would fail here.
  drive.set_newest_first(true);
  EXPECT_EQ(*ensure("twin"), older);
}

TEST_F(DriveSync, AFolderGoneFromDriveIsNotTakenForDeletedNotes) {
  put(0, "a.md", "alpha");
  put(0, "b.md", "beta");
  ASSERT_TRUE(run(0).ok());
  // The id has to be noted before the folder is trashed, for the lookup by name will then find its
  // successor.
  const std::string first = kb_folder();
  // The user moves the folder away on Drive; a new one of the same name is
  // made on the next run, with its own base: nothing local is deleted.
  google::HttpClient http;
  auto ctx = google::DriveContext::make(http, "good-token", drive.config(), sleeper.fn());
  ASSERT_TRUE(google::drive_trash_file(ctx, first).ok());
  auto r = run(0);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_NE(kb_folder(), first);
  // Had the old folder's base been used against the new empty folder, both notes would have looked
  // deleted on Drive.
  EXPECT_EQ(local(0), (std::map<std::string, std::string>{{"a.md", "alpha"}, {"b.md", "beta"}}));
  EXPECT_EQ(notes_on_drive(), local(0));
}

// A note changed on both sides keeps both contents on both sides, whichever
// side is newer.
TEST_F(DriveSync, AConflictKeepsBothContentsOnBothSides) {
  struct Case {
    const char* name;
    bool local_newer;
  };
  // A name of its own for each case keeps the conflict copy left by the first out of the count of
  // the second.
  for (const Case& c : {Case{"l.md", true}, Case{"r.md", false}}) {
    SCOPED_TRACE(c.name);
    put(0, c.name, "base");
    ASSERT_TRUE(run(0).ok());
    ASSERT_TRUE(run(1).ok());
    // Device 1 uploads its edit first and device 0 edits without having seen it, so the conflict
    // arises in the run of device 0.
    put(1, c.name, "from dev1");
    ASSERT_TRUE(run(1).ok());
    put(0, c.name, "from dev0");
    // Drive's times lie in 2024; a local time before them makes Drive newer.
    if (!c.local_newer)
      fs::last_write_time(devices[0].root / c.name,
                          fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 5));
    auto r = run(0);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->conflicts, 1u);
    const std::string newer = c.local_newer ? "from dev0" : "from dev1";
    const std::string older = c.local_newer ? "from dev1" : "from dev0";
    auto here = local(0);
    auto there = notes_on_drive();
    EXPECT_EQ(here.at(c.name), newer);
    EXPECT_EQ(there.at(c.name), newer);
    // The copy's name starts with the stem of the note: "l.md" gives "l (conflict ". What follows
    // is not checked.
    const std::string stem = std::string(c.name).substr(0, 1) + " (conflict ";
    int copies = 0;
    for (auto& [path, text] : here) {
      if (path.rfind(stem, 0) != 0) continue;
      ++copies;
      EXPECT_EQ(text, older);
      // A copy missing on Drive reads as an empty text here, so it fails the comparison instead of
      // throwing.
      EXPECT_EQ(there[path], older) << path;
    }
    EXPECT_EQ(copies, 1);
  }
}

// A download that keeps breaking off fails the run and leaves nothing
// behind in the folder, not even a partial file; the next run brings the
// note.
TEST_F(DriveSync, ABrokenDownloadLeavesNothingBehind) {
  put(0, "a.md", std::string(100000, 'a'));
  ASSERT_TRUE(run(0).ok());
  // Four broken answers use up every attempt of one run. None is left over for the next run, which
  // therefore succeeds.
  for (int i = 0; i < 4; ++i)
    drive.script("GET", *drive.find(kb_folder(), "a.md") + "?alt=media", Fault{200, "", true, false, "aaaa"});
  auto broken = run(1);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().rfind("Drive request failed after retries: ", 0), 0u) << broken.error();
  // An entry of any kind would fail this, including a temporary file or an empty folder.
  EXPECT_TRUE(fs::is_empty(devices[1].root));
  auto again = run(1);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(local(1), local(0));
}

// Reads the highest resident size so far, in KiB, from the VmHWM line. The number starts after the
// six characters of the label; stoull skips the blanks before it and stops at the unit. Gives 0 if
// there is no such line.
uint64_t peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  return 0;
}

// A file of 2 GiB goes up to Drive and down to another device, and a file of
// 512 MiB made on both devices goes through a conflict, all in bounded
// pieces: the process's peak resident size, the fake Drive's included, stays
// far below the files' sizes. The test's files are sparse, so it needs
// little disk.
TEST_F(DriveSync, HugeFilesAreCopiedInBoundedMemory) {
  // 2 GiB is 2147483648 bytes, one more than a signed 32-bit number holds, so a size or offset of
  // that type would show up here.
  const uint64_t huge = 2ull << 30, big = 512ull << 20;
  // Writes the head, jumps to three bytes before the end and writes "end", which makes the file
  // exactly size bytes long with a hole between.
  auto make = [&](int i, const std::string& name, uint64_t size, const std::string& head) {
    std::ofstream f(devices[i].root / name, std::ios::binary | std::ios::trunc);
    f << head;
    f.seekp(static_cast<std::streamoff>(size - 3));
    f << "end";
  };
  make(0, "huge.bin", huge, "start");
  // Both versions of big.bin have the same size and the same tail; only the five bytes of the head
  // differ, so comparing sizes cannot tell them apart.
  make(0, "big.bin", big, "mine!");
  make(1, "big.bin", big, "other");
  put(0, "small.md", "small");
  // Only the peak from here on counts.
  { std::ofstream("/proc/self/clear_refs") << "5"; }
  // The reset above has reached the kernel by now, because its stream closes at the end of its
  // block.
  const uint64_t before = peak_resident_kib();

  auto up = run(0);
  ASSERT_TRUE(up.ok()) << up.error();
  EXPECT_EQ(up->uploaded, 3u);
  auto down = run(1);
  ASSERT_TRUE(down.ok()) << down.error();
  // huge.bin and small.md. big.bin exists on both sides and is counted as the conflict.
  EXPECT_EQ(down->downloaded, 2u);
  EXPECT_EQ(down->conflicts, 1u);
  const uint64_t peak = peak_resident_kib();
  // 256 MiB of growth is allowed, half of big.bin and an eighth of huge.bin, so holding either
  // file whole in memory would break the limit.
  EXPECT_LT(peak, before + 256 * 1024) << "peak resident KiB " << peak << ", before " << before;

  const auto id = drive.find(kb_folder(), "huge.bin");
  ASSERT_TRUE(id);
  const auto stored = drive.item(*id, false);
  EXPECT_EQ(stored->size, huge);
  EXPECT_EQ(fs::file_size(devices[1].root / "huge.bin"), huge);
  EXPECT_EQ(*crypto::md5_file_hex(devices[1].root / "huge.bin"), stored->md5);
  // The conflict kept both contents of big.bin, on both sides.
  std::map<std::string, std::string> kept;  // name -> md5
  for (auto& e : fs::directory_iterator(devices[1].root))
    if (e.path().filename().string().rfind("big", 0) == 0)
      kept[e.path().filename().string()] = *crypto::md5_file_hex(e.path());
  // big.bin itself and its conflict copy. The next check needs exactly two entries to compare the
  // first with the second.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_NE(kept.begin()->second, std::next(kept.begin())->second);
  size_t on_drive = 0;
  for (auto& item : drive.children(kb_folder())) {
    // Skips huge.bin, small.md and the engine's own files; only the two names found on device 1
    // are compared.
    if (!kept.count(item.name)) continue;
    ++on_drive;
    EXPECT_EQ(item.md5, kept[item.name]) << item.name;
  }
  EXPECT_EQ(on_drive, 2u);
}

#ifdef ZUDOZE_HAVE_SYNC_MODEL
// The engine's randomised model, played over the Drive store.
class DriveBackend : public sync::model::ModelBackend {
 public:
  explicit DriveBackend(FakeDrive& drive) : drive_(drive) {
    root_ = zudoze::testing::make_temp_dir("zudoze-drive-model");
    // The folder takes its name from the temporary directory, so scenarios that share one fake
    // Drive do not meet in one folder.
    folder_ = drive_.add_folder("root", "model-" + root_.filename().string());
  }
  ~DriveBackend() override {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Each call builds a new store on the same folder, so nothing but the Drive contents passes from
  // one store to the next.
  std::unique_ptr<sync::SyncStore> open_remote() override {
    return std::make_unique<drive::DriveStore>(
        drive::DriveStore::Options{"good-token", folder_, std::nullopt, drive_.config(), sleeper_.fn()});
  }
  // The device number sets the ids apart although the folder is the same, as in "drive:F#0" and
  // "drive:F#1" for a folder F.
  std::string remote_id(int d) override { return "drive:" + folder_ + "#" + std::to_string(d); }
  std::unique_ptr<sync::SyncStore> open_local(int d) override { return trashing_folder(d); }
  std::string local_root(int d) override { return (root_ / ("dev" + std::to_string(d))).string(); }
  fs::path data_dir(int d) override { return root_ / ("data" + std::to_string(d)); }

 private:
  // Held by reference: the fake Drive must outlive the backend and the stores opened from it.
  FakeDrive& drive_;
  testing::RecordingSleeper sleeper_;
  fs::path root_;
  std::string folder_;
};

TEST(DriveSyncModel, NoSavedVersionIsLostAndDevicesConverge) {
  FakeDrive drive;
  int count = sync::model::model_scenario_count(12);
  uint64_t first = 7000;
  // A set variable is read as a decimal seed and cuts the test to one scenario. An empty value
  // counts as unset.
  if (const char* one = std::getenv("ZUDOZE_SYNC_MODEL_SEED"); one && *one) {
    first = std::strtoull(one, nullptr, 10);
    count = 1;
  }
  for (int i = 0; i < count; ++i) {
    DriveBackend backend(drive);
    sync::model::ScenarioOptions opt;
    // Six scenarios in a row cover all four pairings: the devices go 2, 3, 2, 3, 2, 3, while
    // concurrent is off at i = 2 and i = 5.
    opt.devices = 2 + i % 2;
    opt.concurrent = i % 3 != 2;
    // An empty text means the scenario held. Any other text is printed by the failed check, and
    // the loop ends at that seed.
    ASSERT_EQ(sync::model::run_model_scenario(backend, first + static_cast<uint64_t>(i), opt), "");
  }
}
#endif

}  // namespace
}  // namespace zudoze
