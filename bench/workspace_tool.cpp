// Command-line driver of the workspace rows for bench/workspace.sh: runs one
// command through the real dispatcher, as the page's request would, and
// prints "<best seconds> <answer bytes>" over the given number of runs.
//   workspace_tool <command> '<json arguments>' [runs]
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "commands/dispatcher.h"
#include "common/thread_pool.h"

using namespace zudoze;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <command> <json-args> [runs]\n", argv[0]);
    return 2;
  }
  const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
  commands::Dispatcher d(std::make_shared<ThreadPool>(1, "bench-tasks"), std::make_shared<ThreadPool>(1, "bench-pool"));
  commands::register_workspace_commands(d);
  platform::AppHandle app;
  const auto args = nlohmann::json::parse(argv[2]);
  double best = 1e9;
  size_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false, ok = false;
    std::string answer;
    const auto start = std::chrono::steady_clock::now();
    commands::Call call(argv[1], args, &app, nullptr, [&](bool k, std::string json) {
      std::lock_guard lock(mu);
      ok = k;
      answer = std::move(json);
      done = true;
      cv.notify_all();
    });
    if (!d.dispatch(std::move(call))) {
      std::fprintf(stderr, "command %s is not routed\n", argv[1]);
      return 1;
    }
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return done; });
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
      std::fprintf(stderr, "%s failed: %s\n", argv[1], answer.c_str());
      return 1;
    }
    if (s < best) best = s;
    bytes = answer.size();
  }
  std::printf("%.4f %zu\n", best, bytes);
  return 0;
}
