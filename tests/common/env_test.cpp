#include "common/env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zudoze {
namespace {

// Jobs started from several threads at once while others end: the Env keeps
// count of every one, and a stop reaches those still waiting.
TEST(Env, KnowsEveryJobItStartedAndStopsThoseStillRunning) {
  Env env;
  std::atomic<int> finished{0}, stopped{0};
  std::vector<std::thread> starters;
  for (int s = 0; s < 4; ++s) {
    starters.emplace_back([&, s] {
      for (int i = 0; i < 8; ++i) {
        const bool waits = (i % 2) == 1;
        auto started = env.start_job("job", [&, waits](std::stop_token stop) {
          EXPECT_TRUE(this_job_stop_token().stop_possible());
          if (waits && !env.sleep_for(std::chrono::hours(1), stop)) ++stopped;
          ++finished;
        });
        EXPECT_TRUE(started.ok()) << started.error() << " " << s;
      }
    });
  }
  for (auto& t : starters) t.join();
  env.request_stop();
  ASSERT_TRUE(env.wait_idle(std::chrono::seconds(30))) << env.running_jobs() << " job(s) still running";
  EXPECT_EQ(finished.load(), 32);
  EXPECT_EQ(stopped.load(), 16);
  EXPECT_EQ(env.running_jobs(), 0u);
}

TEST(Env, OffAJobThereIsNothingToStop) { EXPECT_FALSE(this_job_stop_token().stop_possible()); }

TEST(Env, AJobThatThrowsEndsAndIsCounted) {
  Env env;
  ASSERT_TRUE(env.start_job("thrower", [](std::stop_token) { throw std::runtime_error("boom"); }).ok());
  EXPECT_TRUE(env.wait_idle(std::chrono::seconds(30)));
  EXPECT_EQ(env.running_jobs(), 0u);
}

}  // namespace
}  // namespace zudoze
