/*
 * Limits the shares to the compute threads of the current Env; a cap of 0 counts as 1.
 */
#include "spread.h"

#include <algorithm>

#include "env.h"

namespace zudoze {

size_t spread_limit(size_t cap) { return std::min(Env::current().compute_threads(), std::max<size_t>(cap, 1)); }

}  // namespace zudoze
