/*
 * Workers share one queue under mu_ and sleep on cv_ until a job or the stop flag arrives. The
 * destructor sets the flag under the same mutex, so a worker about to wait cannot miss it.
 */
#include "thread_pool.h"

#include <pthread.h>

namespace zudoze {

ThreadPool::ThreadPool(size_t threads, std::string name, std::function<void()> on_start) {
  if (threads == 0) threads = 1;
  for (size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, name, on_start] {
      // Linux takes at most 15 characters plus the terminator and refuses a longer name outright,
      // hence the cut.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      if (on_start) on_start();
      run();
    });
  }
}

ThreadPool::~ThreadPool() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
}

void ThreadPool::post(std::function<void()> job) {
  {
    std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
  }
  cv_.notify_one();
}

void ThreadPool::run() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      // The wait ends with an empty queue only when stopping, so queued jobs run first.
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    try {
      job();
    } catch (...) {
      // A job's failure never ends the process; jobs answer their own errors.
    }
  }
}

}  // namespace zudoze
