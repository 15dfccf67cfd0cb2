// Spreading one piece of work over the processors, for work the caller waits
// for. The shares run on the current Env's compute pool (see Env::parallel
// and TaskGroup); long-lived queues are Env jobs or pools.
#pragma once

#include <cstddef>

#include "common/env.h"

namespace zudoze {

// How many shares a spread may use: the processors there are, at most `cap`.
size_t spread_limit(size_t cap);

// Runs `work(i)` for every i in [0, n), work(0) on this thread; returns when
// all are done. Shares no pool thread is free for run here, in order, so
// every share runs once whatever else the pool is doing.
template <class F>
void run_spread(size_t n, const F& work) {
  Env::current().parallel(n, [&work](size_t i) { work(i); });
}

}  // namespace zudoze
