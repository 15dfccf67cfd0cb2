#include "common/spread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace {

// Every share runs exactly once, whatever the count, and the call returns
// only when all have.
TEST(RunSpread, EveryShareRunsOnce) {
  for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{32}}) {
    std::vector<std::atomic<int>> runs(n);
    zudoze::run_spread(n, [&](size_t i) { runs[i].fetch_add(1); });
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "share " << i << " of " << n;
  }
}

TEST(TaskGroup, WaitReturnsOnceEveryShareRan) {
  std::atomic<int> done{0};
  zudoze::TaskGroup helpers;
  for (int i = 0; i < 4; ++i) helpers.run([&] { done.fetch_add(1); });
  EXPECT_EQ(helpers.size(), 4u);
  helpers.wait();
  EXPECT_EQ(done.load(), 4);
  EXPECT_EQ(helpers.size(), 0u);
}

TEST(SpreadLimit, AtLeastOneAndNeverAboveTheCap) {
  EXPECT_GE(zudoze::spread_limit(8), 1u);
  EXPECT_LE(zudoze::spread_limit(8), 8u);
  EXPECT_EQ(zudoze::spread_limit(1), 1u);
  EXPECT_EQ(zudoze::spread_limit(0), 1u);
}

}  // namespace
