// A fixed pool of threads running queued jobs in order of arrival.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zudoze {

class ThreadPool {
 public:
  // `on_start`, when given, runs first on each thread (what the thread
  // belongs to, for code that asks).
  explicit ThreadPool(size_t threads, std::string name = "pool", std::function<void()> on_start = {});
  ~ThreadPool();  // finishes the queued jobs, then joins
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  void post(std::function<void()> job);

 private:
  void run();
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

}  // namespace zudoze
