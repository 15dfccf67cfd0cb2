#include "common/env.h"

#include <fcntl.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "common/thread_pool.h"

namespace zudoze {
namespace {

thread_local std::stop_token current_job_stop;
thread_local Env* current_env = nullptr;

// Runs with the job stop token and Env of the thread that handed a share in,
// and puts this thread's back after.
class SharedContext {
 public:
  SharedContext(Env* env, std::stop_token stop)
      : env_(std::exchange(current_env, env)), stop_(std::exchange(current_job_stop, std::move(stop))) {}
  ~SharedContext() {
    current_env = env_;
    current_job_stop = std::move(stop_);
  }
  SharedContext(const SharedContext&) = delete;
  SharedContext& operator=(const SharedContext&) = delete;

 private:
  Env* env_;
  std::stop_token stop_;
};

// Counts forks into the child: a child has the memory of the pools and jobs
// of the process it was forked from but none of their threads. What it
// spreads runs on its one thread, and it never joins a thread it only
// inherited (a test's check run as another user in a forked child, say).
std::atomic<uint64_t> fork_generation{0};
std::once_flag fork_handler_once;

void count_forks() {
  std::call_once(fork_handler_once, [] {
    ::pthread_atfork(nullptr, nullptr, [] { fork_generation.fetch_add(1, std::memory_order_relaxed); });
  });
}

bool forked_since(uint64_t generation) { return fork_generation.load(std::memory_order_relaxed) != generation; }

// Commands that wait on a disk or a helper program; more than the worker
// threads, so a slow disk does not hold up the rest of the page.
constexpr size_t kBlockingThreads = 8;

}  // namespace

// One job's thread, joined by whoever comes first once the job is done: its
// owner in Job::wait, or the Env.
struct Job::State {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread thread;
  uint64_t generation = fork_generation.load(std::memory_order_relaxed);

  // The thread, once nobody took it yet, and only in the process that
  // started it; with `mu` held.
  std::thread take() {
    if (forked_since(generation) && thread.joinable()) {
      // Inherited from a parent: there is no such thread here to join.
      thread.detach();
    }
    return std::move(thread);
  }
};

void Job::wait() {
  if (!state_) return;
  std::thread thread;
  {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [this] { return state_->done; });
    thread = state_->take();
  }
  // Joined here rather than at the Env's next call: a thread left ended and
  // unjoined is a leak to the sanitizer in a child this process forks.
  if (thread.joinable()) thread.join();
}

struct Env::Jobs {
  mutable std::mutex mu;
  std::condition_variable cv;
  std::stop_source stop;
  uint64_t next_id = 0;
  // Every job started and not yet joined; `ended` holds those whose body has
  // returned, joined by the next caller that takes the lock (unless the
  // job's owner joined it already).
  std::map<uint64_t, std::shared_ptr<Job::State>> threads;
  std::vector<uint64_t> ended;
  std::once_flag pool_once, compute_once;
  std::shared_ptr<ThreadPool> pool, compute;
  uint64_t compute_generation = 0;  // the fork generation its threads run in

  // Called with `mu` held; the threads joined here have left their job.
  std::vector<std::thread> take_ended() {
    std::vector<std::thread> out;
    for (uint64_t id : ended) {
      auto it = threads.find(id);
      {
        std::lock_guard lock(it->second->mu);
        if (std::thread t = it->second->take(); t.joinable()) out.push_back(std::move(t));
      }
      threads.erase(it);
    }
    ended.clear();
    return out;
  }
};

Env::Env() : jobs_(std::make_unique<Jobs>()) { count_forks(); }

Env::~Env() {
  request_stop();
  std::vector<std::thread> all;
  {
    std::unique_lock lock(jobs_->mu);
    jobs_->cv.wait(lock, [this] { return jobs_->threads.size() == jobs_->ended.size(); });
    all = jobs_->take_ended();
  }
  for (auto& t : all) t.join();
}

// Never torn down: code without an app state (and tests) may leave a job
// running at exit, which must not hold the process open. The threads of the
// jobs that did end are joined at exit, briefly waiting for one that is
// just returning (the ThreadSanitizer build found them left unjoined).
Env& Env::process() {
  static Env* env = [] {
    auto* made = new Env;
    std::atexit([] { (void)Env::process().wait_idle(std::chrono::seconds(1)); });
    return made;
  }();
  return *env;
}

Env& Env::current() { return current_env ? *current_env : process(); }

uint64_t Env::unix_ns() {
  auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ns < 0 ? 0 : static_cast<uint64_t>(ns);
}

uint64_t Env::now_ms() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(steady_now().time_since_epoch()).count());
}

std::chrono::steady_clock::time_point Env::steady_now() { return std::chrono::steady_clock::now(); }

void Env::sleep_ms(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool Env::sleep_for(std::chrono::milliseconds d, std::stop_token stop) {
  std::mutex mu;
  std::condition_variable_any cv;
  std::unique_lock lock(mu);
  cv.wait_for(lock, stop, d, [] { return false; });
  return !stop.stop_requested();
}

Status Env::start_job(std::string name, std::function<void(std::stop_token)> body) {
  auto started = start_owned_job(std::move(name), std::move(body));
  if (!started) return std::move(started).take_error();
  return {};
}

Result<Job> Env::start_owned_job(std::string name, std::function<void(std::stop_token)> body) {
  std::vector<std::thread> ended;
  Result<Job> started = Job{};
  {
    std::lock_guard lock(jobs_->mu);
    ended = jobs_->take_ended();
    if (jobs_->stop.stop_requested()) {
      started = err("The " + name + " was not started: the app is closing.");
    } else {
      const uint64_t id = jobs_->next_id++;
      std::stop_token token = jobs_->stop.get_token();
      auto state = std::make_shared<Job::State>();
      try {
        state->thread =
            std::thread([env = this, jobs = jobs_.get(), id, name, token, state, body = std::move(body)]() mutable {
              pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
              current_job_stop = token;
              current_env = env;
              try {
                body(token);
              } catch (...) {
                // The job's own error handling answered already, or had
                // nobody to answer: either way the thread ends quietly.
              }
              body = nullptr;  // what it captured goes before anyone hears the end
              current_job_stop = {};
              current_env = nullptr;
              std::lock_guard lock(jobs->mu);
              jobs->ended.push_back(id);
              {
                // Under the Env's lock too: once its owner saw the end, the
                // job no longer counts as running.
                std::lock_guard done(state->mu);
                state->done = true;
              }
              state->cv.notify_all();
              jobs->cv.notify_all();
            });
        jobs_->threads.emplace(id, state);
        Job job;
        job.state_ = std::move(state);
        started = std::move(job);
      } catch (const std::exception& e) {
        started = err("Could not start the " + name + ": " + e.what());
      }
    }
  }
  for (auto& t : ended) t.join();
  return started;
}

void Env::request_stop() { jobs_->stop.request_stop(); }

bool Env::stop_requested() const { return jobs_->stop.stop_requested(); }

bool Env::wait_idle(std::chrono::milliseconds bound) {
  std::vector<std::thread> ended;
  bool idle;
  {
    std::unique_lock lock(jobs_->mu);
    idle = jobs_->cv.wait_for(lock, bound, [this] { return jobs_->threads.size() == jobs_->ended.size(); });
    ended = jobs_->take_ended();
  }
  for (auto& t : ended) t.join();
  return idle;
}

size_t Env::running_jobs() const {
  std::lock_guard lock(jobs_->mu);
  return jobs_->threads.size() - jobs_->ended.size();
}

std::shared_ptr<ThreadPool> Env::blocking_pool() {
  std::call_once(jobs_->pool_once, [this] { jobs_->pool = make_pool(kBlockingThreads, "zudoze-block"); });
  return jobs_->pool;
}

std::shared_ptr<ThreadPool> Env::make_pool(size_t threads, std::string name) {
  return std::make_shared<ThreadPool>(threads, std::move(name), [env = this] { current_env = env; });
}

size_t Env::compute_threads() const { return std::max(1u, std::thread::hardware_concurrency()); }

std::shared_ptr<ThreadPool> Env::compute_pool() {
  std::call_once(jobs_->compute_once, [this] {
    jobs_->compute_generation = fork_generation.load(std::memory_order_relaxed);
    jobs_->compute = make_pool(std::max(compute_threads(), kMinComputePool), "zudoze-compute");
  });
  return jobs_->compute;
}

void Env::parallel(size_t n, const std::function<void(size_t)>& body) {
  if (n == 0) return;
  TaskGroup group(*this);
  for (size_t i = 1; i < n; ++i) group.run([&body, i] { body(i); });
  {
    SharedContext context(this, current_job_stop);  // share 0 counts as this Env's too
    body(0);
  }
  group.wait();
}

UniqueFd Env::open(const std::filesystem::path& path, int flags, unsigned mode) {
  return UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
}

UniqueFd Env::open_at(int dir_fd, const char* name, int flags, unsigned mode) {
  return UniqueFd(::openat(dir_fd, name, flags, static_cast<mode_t>(mode)));
}

std::stop_token this_job_stop_token() { return current_job_stop; }

struct TaskGroup::State {
  struct Share {
    std::atomic<bool> taken{false};
    std::function<void()> work;
  };

  Env* env;
  std::stop_token stop;  // of the thread that made the group
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::shared_ptr<Share>> shares;
  size_t finished = 0;
  std::exception_ptr failure;

  // Once per share, by whoever took it.
  void run(Share& share) {
    std::exception_ptr failed;
    {
      SharedContext context(env, stop);
      try {
        share.work();
      } catch (...) {
        failed = std::current_exception();
      }
      share.work = nullptr;
    }
    std::lock_guard lock(mu);
    if (failed && !failure) failure = failed;
    ++finished;
    cv.notify_all();
  }
};

TaskGroup::TaskGroup(Env& env) : env_(env), state_(std::make_shared<State>()) {
  state_->env = &env;
  state_->stop = current_job_stop;
}

TaskGroup::~TaskGroup() {
  try {
    wait();
  } catch (...) {
    // Leaving already, or nobody asked: the share's failure goes with it.
  }
}

void TaskGroup::run(std::function<void()> work) {
  auto share = std::make_shared<State::Share>();
  share->work = std::move(work);
  {
    std::lock_guard lock(state_->mu);
    state_->shares.push_back(share);
  }
  auto pool = env_.compute_pool();
  // A forked child has no pool threads: wait() runs the share here.
  if (forked_since(env_.jobs_->compute_generation)) return;
  // The pool's copy holds the state, never the caller: a share this thread
  // took in wait() leaves the pool's copy nothing to do.
  pool->post([state = state_, share] {
    if (!share->taken.exchange(true)) state->run(*share);
  });
}

size_t TaskGroup::size() const {
  std::lock_guard lock(state_->mu);
  return state_->shares.size();
}

void TaskGroup::wait() {
  std::vector<std::shared_ptr<State::Share>> shares;
  {
    std::lock_guard lock(state_->mu);
    shares = state_->shares;
  }
  for (auto& share : shares)
    if (!share->taken.exchange(true)) state_->run(*share);
  std::exception_ptr failure;
  {
    std::unique_lock lock(state_->mu);
    state_->cv.wait(lock, [&] { return state_->finished == state_->shares.size(); });
    state_->shares.clear();
    state_->finished = 0;
    failure = std::exchange(state_->failure, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

UseEnv::UseEnv(Env& env) : previous_(current_env) { current_env = &env; }

UseEnv::~UseEnv() { current_env = previous_; }

}  // namespace zudoze
