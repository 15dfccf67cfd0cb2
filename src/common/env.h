// The one place the native side reaches time, sleeping, threads that outlive
// a call, the blocking pool and file opening. The app's state hands one out
// (`AppHandle::env()`); tests pass their own, with fake time where a test
// plays a whole run. No thread is started and left alone outside it: every
// job it starts is known, sees a stop request, and shutdown waits for it.
//
//   Env env;
//   env.start_job("sign-in", [](std::stop_token stop) {
//     while (!stop.stop_requested()) ...;
//   });
//   env.request_stop();
//   if (!env.wait_idle(std::chrono::seconds(10))) ...;  // a job did not end
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "common/fs.h"
#include "common/result.h"

namespace zudoze {

class ThreadPool;

// Wall time. Thread-safe.
class WallClock {
 public:
  virtual ~WallClock() = default;
  // Nanoseconds since the Unix epoch; 0 before 1970.
  virtual uint64_t unix_ns() = 0;
  uint64_t unix_ms() { return unix_ns() / 1000000; }
};

// Time that only moves forward, for durations and deadlines. Thread-safe.
class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual uint64_t now_ms() = 0;
};

// Waiting. Thread-safe.
class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void sleep_ms(uint64_t ms) = 0;
};

class Env : public WallClock, public MonotonicClock, public Sleeper {
 public:
  Env();
  // Asks every job to stop and waits for all of them.
  ~Env() override;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  // The process's own, for code reached without an app state.
  static Env& process();

  uint64_t unix_ns() override;
  uint64_t now_ms() override;
  void sleep_ms(uint64_t ms) override;
  // The monotonic clock as a time point, for deadlines.
  virtual std::chrono::steady_clock::time_point steady_now();
  // Sleeps `d`, or less when `stop` is requested; false when stopped.
  virtual bool sleep_for(std::chrono::milliseconds d, std::stop_token stop);

  // Runs `body` on a thread of its own, with this Env's stop token (also
  // what `this_job_stop_token()` answers on that thread). An error when the
  // thread cannot start or the Env is stopping; `body` then never runs. An
  // exception out of `body` ends the job and nothing else.
  Status start_job(std::string name, std::function<void(std::stop_token)> body);
  // From now on every job's token reports a stop and no job starts.
  void request_stop();
  bool stop_requested() const;
  // Waits up to `bound` for every job to end; true when none is left.
  bool wait_idle(std::chrono::milliseconds bound);
  size_t running_jobs() const;

  // The pool that runs commands which wait on the disk or a helper program.
  std::shared_ptr<ThreadPool> blocking_pool();

  // Every file the native side opens comes through here (`open_fd` in
  // fs.h), so a test can see or refuse what a service opens. A refusal is a
  // descriptor of -1 with errno set, as from the system.
  virtual UniqueFd open(const std::filesystem::path& path, int flags, unsigned mode = 0);
  // The same for `name` inside the folder open as `dir_fd`.
  virtual UniqueFd open_at(int dir_fd, const char* name, int flags, unsigned mode = 0);

 private:
  struct Jobs;
  std::unique_ptr<Jobs> jobs_;
};

// The stop token of the Env job running on this thread; one that never stops
// elsewhere. What a long transfer deep under a job looks at.
std::stop_token this_job_stop_token();

// The Env this thread opens files through: the one a `UseEnv` put in place
// here (the dispatcher does, with the app's Env, around each handler), else
// the one whose job runs here, else the process's own. Threads of a spread
// (spread.h) take the Env of the thread that started them.
Env& current_env();

// Makes `env` the current one on this thread while in scope: how code that
// holds an Env hands it to services that take none.
class UseEnv {
 public:
  explicit UseEnv(Env& env);
  ~UseEnv();
  UseEnv(const UseEnv&) = delete;
  UseEnv& operator=(const UseEnv&) = delete;

 private:
  Env* previous_;
};

}  // namespace zudoze
