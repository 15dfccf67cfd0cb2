// Shared settings of the fuzz targets.
#pragma once

#include <cstdint>

namespace zudoze::fuzzing {

// Round counts above this are refused as damaged inside the targets: the
// product's own limit (ten million) is a defence against hours, not against
// the seconds a fuzzer cannot spend per input.
inline constexpr uint32_t kMaxRounds = 64;
inline constexpr char kPassword[] = "pw";

}  // namespace zudoze::fuzzing
