#include "common/env.h"

#include <fcntl.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "common/thread_pool.h"

namespace zudoze {
namespace {

thread_local std::stop_token current_job_stop;
thread_local Env* thread_env = nullptr;

// Commands that wait on a disk or a helper program; more than the worker
// threads, so a slow disk does not hold up the rest of the page.
constexpr size_t kBlockingThreads = 8;

}  // namespace

struct Env::Jobs {
  Env* owner = nullptr;  // what a job's thread opens files through
  mutable std::mutex mu;
  std::condition_variable cv;
  std::stop_source stop;
  uint64_t next_id = 0;
  // Every thread started and not yet joined; `ended` holds those whose job
  // has returned, joined by the next caller that takes the lock.
  std::map<uint64_t, std::thread> threads;
  std::vector<uint64_t> ended;
  std::once_flag pool_once;
  std::shared_ptr<ThreadPool> pool;

  // Called with `mu` held; the threads joined here have left their job.
  std::vector<std::thread> take_ended() {
    std::vector<std::thread> out;
    for (uint64_t id : ended) {
      auto it = threads.find(id);
      out.push_back(std::move(it->second));
      threads.erase(it);
    }
    ended.clear();
    return out;
  }
};

Env::Env() : jobs_(std::make_unique<Jobs>()) { jobs_->owner = this; }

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
  std::vector<std::thread> ended;
  Status started;
  {
    std::lock_guard lock(jobs_->mu);
    ended = jobs_->take_ended();
    if (jobs_->stop.stop_requested()) {
      started = err("The " + name + " was not started: the app is closing.");
    } else {
      const uint64_t id = jobs_->next_id++;
      std::stop_token token = jobs_->stop.get_token();
      try {
        jobs_->threads.emplace(id, std::thread([jobs = jobs_.get(), id, name, token, body = std::move(body)]() mutable {
                                 pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
                                 current_job_stop = token;
                                 const UseEnv use(*jobs->owner);
                                 try {
                                   body(token);
                                 } catch (...) {
                                   // The job's own error handling answered already, or had
                                   // nobody to answer: either way the thread ends quietly.
                                 }
                                 body = nullptr;  // what it captured goes before the Env hears the end
                                 current_job_stop = {};
                                 std::lock_guard lock(jobs->mu);
                                 jobs->ended.push_back(id);
                                 jobs->cv.notify_all();
                               }));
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
  std::call_once(jobs_->pool_once,
                 [this] { jobs_->pool = std::make_shared<ThreadPool>(kBlockingThreads, "zudoze-block"); });
  return jobs_->pool;
}

UniqueFd Env::open(const std::filesystem::path& path, int flags, unsigned mode) {
  return UniqueFd(::open(path.c_str(), flags, static_cast<mode_t>(mode)));
}

UniqueFd Env::open_at(int dir_fd, const char* name, int flags, unsigned mode) {
  return UniqueFd(::openat(dir_fd, name, flags, static_cast<mode_t>(mode)));
}

std::stop_token this_job_stop_token() { return current_job_stop; }

Env& current_env() { return thread_env ? *thread_env : Env::process(); }

UseEnv::UseEnv(Env& env) : previous_(thread_env) { thread_env = &env; }

UseEnv::~UseEnv() { thread_env = previous_; }

}  // namespace zudoze
