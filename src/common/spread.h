// Spreading one piece of work over a few threads that end with it. Long-lived
// queues use ThreadPool; these helpers are for work the caller waits for.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace zudoze {

// Threads started one by one while the work goes on and joined before it
// returns (at the latest when the group goes out of scope).
class HelperThreads {
 public:
  HelperThreads() = default;
  HelperThreads(const HelperThreads&) = delete;
  HelperThreads& operator=(const HelperThreads&) = delete;
  ~HelperThreads() { join(); }

  // Starts `work` on a new thread. False when the system gives no more
  // threads: the caller then does that share itself.
  bool start(std::function<void()> work);
  size_t size() const { return threads_.size(); }
  void join();

 private:
  std::vector<std::thread> threads_;
};

// How many threads a spread may use: the processors there are, at most `cap`.
size_t spread_limit(size_t cap);

// Runs `work(i)` for every i in [0, n), each on its own thread, work(0) on
// this one; returns when all are done. Where no more threads can be started
// this thread does the remaining shares in order, so every share runs once
// whatever the system allows.
template <class F>
void run_spread(size_t n, const F& work) {
  HelperThreads helpers;
  size_t started = 1;
  while (started < n && helpers.start([&work, i = started] { work(i); })) ++started;
  if (n > 0) work(0);
  for (size_t i = started; i < n; ++i) work(i);
  helpers.join();
}

}  // namespace zudoze
