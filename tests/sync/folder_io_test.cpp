#include "sync/folder_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <string>
#include <vector>

#include "common/env.h"
#include "sync_test_util.h"

namespace zudoze::sync {
namespace {

using testing::TempDir;

int open_new(const TempDir& dir, const std::string& name) {
  const int fd = ::open((dir.path() / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0) << name;
  EXPECT_EQ(::write(fd, "x", 1), 1);
  return fd;
}

bool closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// The queue's thread is a job of the Env its run is on, and over by the
// time the queue is gone.
TEST(WritebackQueue, StartsOnAJobOfTheRunsEnvThatEndsWithIt) {
  TempDir dir;
  Env env;
  size_t while_queued = 0, after = 0;
  std::vector<int> fds;
  auto run = env.start_owned_job("sync run", [&](std::stop_token) {
    {
      WritebackQueue queue;
      for (int i = 0; i < 3; ++i) {
        fds.push_back(open_new(dir, "f" + std::to_string(i)));
        queue.push(fds.back());
      }
      queue.drain();
      for (int fd : fds) EXPECT_TRUE(closed(fd)) << fd;
      while_queued = env.running_jobs();
    }
    after = env.running_jobs();
  });
  ASSERT_TRUE(run.ok()) << run.error();
  run->wait();
  EXPECT_EQ(while_queued, 2u);
  EXPECT_EQ(after, 1u);
}

// Once the app is closing the queue's job ends or never starts; what is
// pushed then is started and closed by the pusher, and drain() still ends.
TEST(WritebackQueue, OnceTheAppIsClosingThePusherStartsTheWrites) {
  for (bool started_before : {false, true}) {
    SCOPED_TRACE(started_before ? "job started before the stop" : "no job before the stop");
    TempDir dir;
    Env env;
    std::promise<void> stop_asked, stopped;
    auto run = env.start_owned_job("sync run", [&](std::stop_token) {
      WritebackQueue queue;
      if (started_before) {
        queue.push(open_new(dir, "before"));
        queue.drain();
      }
      stop_asked.set_value();
      stopped.get_future().wait();
      const int fd = open_new(dir, "after");
      queue.push(fd);
      queue.drain();
      EXPECT_TRUE(closed(fd));
    });
    ASSERT_TRUE(run.ok()) << run.error();
    stop_asked.get_future().wait();
    env.request_stop();
    stopped.set_value();
    run->wait();
  }
}

}  // namespace
}  // namespace zudoze::sync
