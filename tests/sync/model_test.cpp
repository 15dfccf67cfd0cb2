/*
 * Runs run_model_scenario over ranges of seeds for several device set-ups, then plays one
 * hand-written sequence of saves, removals and syncs. A scenario reports its outcome as text,
 * where an empty string is a pass, and gets a FolderBackend of its own. The hand-written case
 * shares one backend and one FakeTime between two devices, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "sync/sync_model.h"

namespace zudoze::sync::model {
namespace {

struct ModelCase {
  int devices;
  bool concurrent;
  int scenarios;
  uint64_t first_seed;
  // The default lets rows without outside changes leave out the fifth value.
  bool outside_changes = false;
};

class SyncModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SyncModel, NoSavedVersionIsLostAndDevicesConverge) {
  const auto& c = GetParam();
  int count = model_scenario_count(c.scenarios);
  uint64_t first = c.first_seed;
  // A non-empty variable replaces the row's range with that single seed, to replay one reported
  // failure. Each row of the suite still runs it with its own options.
  if (const char* one = std::getenv("ZUDOZE_SYNC_MODEL_SEED"); one && *one) {
    first = std::strtoull(one, nullptr, 10);
    count = 1;
  }
  for (int i = 0; i < count; ++i) {
    FolderBackend backend;
    ScenarioOptions opt;
    opt.devices = c.devices;
    opt.concurrent = c.concurrent;
    opt.outside_changes = c.outside_changes;
    std::string failure = run_model_scenario(backend, first + static_cast<uint64_t>(i), opt);
    ASSERT_EQ(failure, "");
  }
}

// A cleanup on the shared side deletes a synced note (no tombstone), and
// another device then makes an unrelated note of the same name. The device
// that held the synced note takes the new one for an edit of it; its own
// version must stay recoverable.
TEST(SyncModelCase, AVersionASyncReplacesIsKept) {
  FolderBackend backend;
  FakeTime time;
  auto save = [&](int d, const std::string& path, const std::string& text) {
    ASSERT_TRUE(backend.open_local(d)->write(path, text).ok());
    // The file takes its time from the same fake clock that run_sync is given, so times compare
    // the same way on every run.
    backend.set_mtime(d, path, time.unix_ms());
  };
  auto run = [&](int d) {
    auto local = backend.open_local(d);
    auto remote = backend.open_remote();
    RunEnv env{backend.data_dir(d), time.clocks()};
    auto r = run_sync(env, backend.local_root(d), backend.remote_id(d), *local, *remote,
                      make_device_label("dev" + std::to_string(d), time), {}, 1);
    time.advance(1000);
    return r.ok() ? std::string() : r.error();
  };
  save(0, "a.md", "the synced version\n");
  save(0, "b.md", "another note\n");
  ASSERT_EQ(run(0), "");
  ASSERT_TRUE(backend.open_remote()->remove("a.md").ok());
  save(1, "a.md", "an unrelated note of the same name\n");
  ASSERT_EQ(run(1), "");
  // Device 0 still holds the text it last synced, so this run replaces its copy instead of making
  // a conflict copy.
  ASSERT_EQ(run(0), "");
  EXPECT_EQ(backend.open_local(0)->read("a.md").value(), "an unrelated note of the same name\n");
  std::vector<std::string> trashed;
  for (auto& [from, text] : backend.trash().contents()) trashed.push_back(from.filename().string() + ": " + text);
  EXPECT_EQ(trashed, std::vector<std::string>{"a.md: the synced version\n"});
}

INSTANTIATE_TEST_SUITE_P(Folders, SyncModel,
                         ::testing::Values(ModelCase{2, true, 120, 1000}, ModelCase{3, true, 120, 5000},
                                           ModelCase{3, false, 60, 9000}, ModelCase{3, true, 60, 13000, true},
                                           ModelCase{2, false, 60, 17000, true}),
                         [](const auto& info) {
                           // The name leaves out the seeds and the count, so two rows that differ
                           // only in those would clash; gtest requires unique names.
                           return std::to_string(info.param.devices) + "devices_" +
                                  (info.param.concurrent ? "interleaved" : "oneAtATime") +
                                  (info.param.outside_changes ? "_emptiedFromOutside" : "");
                         });

}  // namespace
}  // namespace zudoze::sync::model
