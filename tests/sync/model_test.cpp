#include <gtest/gtest.h>

#include "sync/sync_model.h"

namespace zudoze::sync::model {
namespace {

struct ModelCase {
  int devices;
  bool concurrent;
  int scenarios;
  uint64_t first_seed;
  bool outside_changes = false;
};

class SyncModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(SyncModel, NoSavedVersionIsLostAndDevicesConverge) {
  const auto& c = GetParam();
  int count = model_scenario_count(c.scenarios);
  uint64_t first = c.first_seed;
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

INSTANTIATE_TEST_SUITE_P(Folders, SyncModel,
                         ::testing::Values(ModelCase{2, true, 120, 1000}, ModelCase{3, true, 120, 5000},
                                           ModelCase{3, false, 60, 9000}, ModelCase{3, true, 60, 13000, true},
                                           ModelCase{2, false, 60, 17000, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.devices) + "devices_" +
                                  (info.param.concurrent ? "interleaved" : "oneAtATime") +
                                  (info.param.outside_changes ? "_emptiedFromOutside" : "");
                         });

}  // namespace
}  // namespace zudoze::sync::model
