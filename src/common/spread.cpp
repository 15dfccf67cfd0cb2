#include "spread.h"

#include <algorithm>
#include <system_error>

#include "env.h"

namespace zudoze {

bool HelperThreads::start(std::function<void()> work) {
  try {
    // The helpers do the starting thread's work, so they open files through
    // its Env; the group is joined before that Env's scope can end.
    threads_.emplace_back([env = &current_env(), work = std::move(work)] {
      const UseEnv use(*env);
      work();
    });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void HelperThreads::join() {
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

size_t spread_limit(size_t cap) {
  return std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), std::max<size_t>(cap, 1));
}

}  // namespace zudoze
