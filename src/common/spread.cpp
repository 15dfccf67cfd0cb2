#include "spread.h"

#include <algorithm>
#include <system_error>

namespace zudoze {

bool HelperThreads::start(std::function<void()> work) {
  try {
    threads_.emplace_back(std::move(work));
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
