// Feeds arbitrary text to the tombstone file's reader (a shared folder's
// file, written by any device): what it reads must come back unchanged after
// writing it again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "sync/plan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zudoze::sync;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = parse_tombstones(text);
  if (!read.ok()) return 0;
  const std::string written = serialize_tombstones(read.value());
  auto again = parse_tombstones(written);
  if (!again.ok() || serialize_tombstones(again.value()) != written) std::abort();
  return 0;
}
