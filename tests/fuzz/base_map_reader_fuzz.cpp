// Feeds arbitrary text to the base-map reader: the one-pass reading of the
// written form must agree with the strict JSON reader on every text, and
// what it reads must come back unchanged after writing it again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sync/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zudoze::sync;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = parse_base_map(text);
  auto json = parse_base_map_json(text);
  if (read.ok() != json.ok()) std::abort();
  if (!read.ok()) return 0;
  if (read.value() != json.value()) std::abort();
  auto again = parse_base_map(serialize_base_map(read.value()));
  if (!again.ok() || again.value() != read.value()) std::abort();
  return 0;
}
