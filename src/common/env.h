// The one place the native side reaches time, sleeping, threads, the pools
// and file opening. The app's state hands one out (`AppHandle::env()`);
// tests pass their own, with fake time where a test plays a whole run. No
// thread is started outside it: every job it starts is known, sees a stop
// request, and shutdown waits for it; work spread over the processors runs
// on its compute pool.
//
//   Env env;
//   env.start_job("sign-in", [](std::stop_token stop) {
//     while (!stop.stop_requested()) ...;
//   });
//   env.parallel(4, [&](size_t i) { hash(part[i]); });  // returns when all four are done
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

// One job started by Env::start_owned_job, for the object that owns what the
// job uses: its destructor waits here. Empty when no job was started.
class Job {
 public:
  Job() = default;
  bool started() const { return state_ != nullptr; }
  // Returns once the job's body has returned and let go of what it
  // captured; at once when empty. Never from the job itself.
  void wait();

 private:
  friend class Env;
  struct State;
  std::shared_ptr<State> state_;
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
  // The Env whose job, pool or spread runs this thread; the process's own
  // elsewhere. What code deep under a command or a run starts its work on.
  static Env& current();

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
  // The same, with a handle its owner waits on before it lets go of what the
  // job uses (the job also ends on the Env's stop request, as every job).
  Result<Job> start_owned_job(std::string name, std::function<void(std::stop_token)> body);
  // From now on every job's token reports a stop and no job starts.
  void request_stop();
  bool stop_requested() const;
  // Waits up to `bound` for every job to end; true when none is left.
  bool wait_idle(std::chrono::milliseconds bound);
  size_t running_jobs() const;

  // The pool that runs commands which wait on the disk or a helper program.
  std::shared_ptr<ThreadPool> blocking_pool();
  // A pool of its own for its owner, whose threads count as this Env's
  // (`current()` answers it there). The owner's last reference joins it.
  std::shared_ptr<ThreadPool> make_pool(size_t threads, std::string name);

  // How many shares of work that keeps a processor busy are worth running
  // side by side: the processors.
  size_t compute_threads() const;
  // The compute pool has at least this many threads, for the spreads that
  // mostly wait on a disk or the network (flushes, transfers) and want that
  // many in flight on a machine with fewer processors.
  static constexpr size_t kMinComputePool = 8;
  // Runs `body(i)` for every i in [0, n) and returns when all have run:
  // body(0) on this thread, the others on the compute pool, or on this
  // thread too where no pool thread is free, so a spread from inside a share
  // never starves. Each share sees this thread's job stop token. A share may
  // wait for share 0, never for another one. The first exception out of a
  // share comes out here once all are done.
  void parallel(size_t n, const std::function<void(size_t)>& body);

  // Every file the native side opens comes through here (`open_fd` in
  // fs.h), so a test can see or refuse what a service opens. A refusal is a
  // descriptor of -1 with errno set, as from the system.
  virtual UniqueFd open(const std::filesystem::path& path, int flags, unsigned mode = 0);
  // The same for `name` inside the folder open as `dir_fd`.
  virtual UniqueFd open_at(int dir_fd, const char* name, int flags, unsigned mode = 0);

 private:
  friend class TaskGroup;
  std::shared_ptr<ThreadPool> compute_pool();

  struct Jobs;
  std::unique_ptr<Jobs> jobs_;
};

// Shares of work handed in one at a time while the caller goes on (a reader
// for every so many files found), run on the Env's compute pool, with the
// same guarantees as Env::parallel: wait() runs here every share no pool
// thread took yet, then waits for the rest.
class TaskGroup {
 public:
  explicit TaskGroup(Env& env = Env::current());
  ~TaskGroup();  // wait(), an exception out of a share dropped
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  void run(std::function<void()> work);
  // Shares handed in since the last wait().
  size_t size() const;
  // Returns when every share handed in has run; rethrows the first
  // exception out of one.
  void wait();

 private:
  struct State;
  Env& env_;
  std::shared_ptr<State> state_;
};

// The stop token of the Env job running on this thread; one that never stops
// elsewhere. What a long transfer deep under a job looks at.
std::stop_token this_job_stop_token();

// Makes `env` the one `Env::current()` answers on this thread while in
// scope: how code that holds an Env (the dispatcher, around each handler)
// hands it to services that take none; the files they open go through it.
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
