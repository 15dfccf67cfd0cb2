#include "common/env.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/thread_pool.h"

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

// The owner of what a job uses waits for that job alone: when wait()
// returns, the job let go of what it captured and no longer counts.
TEST(Env, AnOwnedJobIsOverWhenItsOwnerStopsWaiting) {
  Env env;
  auto held = std::make_shared<int>(7);
  std::promise<void> go;
  auto job = env.start_owned_job("owned", [held, ready = go.get_future().share()](std::stop_token) { ready.wait(); });
  ASSERT_TRUE(job.ok()) << job.error();
  ASSERT_TRUE(job->started());
  EXPECT_EQ(env.running_jobs(), 1u);
  go.set_value();
  job->wait();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(env.running_jobs(), 0u);
  Job none;
  none.wait();  // no job: nothing to wait for
  EXPECT_FALSE(none.started());
}

// Code deep under a job, a pool of the Env or a share of its spread starts
// its own work on that Env; elsewhere on the process's own.
TEST(Env, CurrentIsTheEnvWhoseThreadRunsTheCode) {
  Env env;
  EXPECT_EQ(&Env::current(), &Env::process());
  std::promise<Env*> in_job;
  ASSERT_TRUE(env.start_job("which", [&](std::stop_token) { in_job.set_value(&Env::current()); }).ok());
  EXPECT_EQ(in_job.get_future().get(), &env);
  std::promise<Env*> in_pool;
  env.make_pool(1, "which")->post([&] { in_pool.set_value(&Env::current()); });
  EXPECT_EQ(in_pool.get_future().get(), &env);
  std::vector<Env*> in_shares(8);
  env.parallel(in_shares.size(), [&](size_t i) { in_shares[i] = &Env::current(); });
  for (size_t i = 0; i < in_shares.size(); ++i) EXPECT_EQ(in_shares[i], &env) << "share " << i;
}

// A spread started on a job sees the job's stop, in every share.
TEST(Env, SharesOfASpreadSeeTheirCallersStop) {
  Env env;
  std::vector<int> stoppable(16, -1);
  auto job = env.start_owned_job("spreads", [&](std::stop_token) {
    env.parallel(stoppable.size(), [&](size_t i) { stoppable[i] = this_job_stop_token().stop_possible(); });
  });
  ASSERT_TRUE(job.ok());
  job->wait();
  for (size_t i = 0; i < stoppable.size(); ++i) EXPECT_EQ(stoppable[i], 1) << "share " << i;
}

// Every compute thread is busy with a share that waits for this thread: a
// spread started now must still end, its shares run here.
TEST(Env, ASpreadWhileEveryPoolThreadWaitsRunsOnTheCaller) {
  Env env;
  const size_t threads = std::max(env.compute_threads(), Env::kMinComputePool);
  std::mutex mu;
  std::condition_variable cv;
  size_t waiting = 0;
  bool release = false;
  TaskGroup busy(env);
  for (size_t i = 0; i < threads; ++i)
    busy.run([&] {
      std::unique_lock lock(mu);
      ++waiting;
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    });
  {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return waiting == threads; });
  }
  std::vector<std::thread::id> ran(6);
  env.parallel(ran.size(), [&](size_t i) { ran[i] = std::this_thread::get_id(); });
  for (size_t i = 0; i < ran.size(); ++i) EXPECT_EQ(ran[i], std::this_thread::get_id()) << "share " << i;
  {
    std::lock_guard lock(mu);
    release = true;
  }
  cv.notify_all();
  busy.wait();
}

// Spreads inside spreads, deeper than the pool is wide, all end.
TEST(Env, NestedSpreadsEnd) {
  Env env;
  std::atomic<size_t> leaves{0};
  const size_t wide = env.compute_threads() + 2;
  env.parallel(wide, [&](size_t) { env.parallel(wide, [&](size_t) { env.parallel(3, [&](size_t) { ++leaves; }); }); });
  EXPECT_EQ(leaves.load(), wide * wide * 3);
}

TEST(TaskGroup, WaitRethrowsTheFirstFailureOnceEveryShareRan) {
  Env env;
  std::atomic<int> ran{0};
  TaskGroup group(env);
  for (int i = 0; i < 8; ++i)
    group.run([&, i] {
      ++ran;
      if (i == 3) throw std::runtime_error("share 3");
    });
  EXPECT_THROW(group.wait(), std::runtime_error);
  EXPECT_EQ(ran.load(), 8);
  EXPECT_EQ(group.size(), 0u);
}

// A child forked from a process whose pool is running has none of its
// threads (a test's check run as another user): its spreads run on its own
// thread and end.
TEST(Env, AForkedChildSpreadsOnItsOwnThread) {
  Env env;
  // Forks at several points of the pool's life: what a child finds of the
  // pool's locks and waits depends on what its threads last did.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> ran{0};
    env.parallel(16 + round, [&](size_t) { ++ran; });
    ASSERT_EQ(ran.load(), 16 + round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int shares = 0;
      env.parallel(16, [&](size_t) { ++shares; });
      TaskGroup group(env);
      for (int i = 0; i < 4; ++i) group.run([&] { ++shares; });
      group.wait();
      ::_exit(shares == 20 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "round " << round;
  }
}

}  // namespace
}  // namespace zudoze
