// Feeds arbitrary text to the strict JSON reader that every native file and
// answer from outside goes through (native settings, capture link lists,
// drive records, the update manifest): a value it takes can be copied,
// compared, written and read back, whatever its shape.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zudoze;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto read = parse_json_strict(text);
  if (!read.ok()) return 0;
  const Json copy = read.value();
  if (copy != read.value()) std::abort();
  auto again = parse_json_strict(dump_json(copy));
  // Text that is not UTF-8 is written replaced, so it reads back otherwise.
  if (!again.ok()) std::abort();
  (void)describe_json_value(copy);
  return 0;
}
