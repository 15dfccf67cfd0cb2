// Feeds arbitrary text to the Knowledge Base entry reader (a note's front
// matter and body, from any folder the user opens): it must never crash,
// and the body it gives lies inside the text.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "workspace/kb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zudoze::workspace;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto entry = parse_entry(text, "title");
  if (!entry.body.empty() &&
      (entry.body.data() < text.data() || entry.body.data() + entry.body.size() > text.data() + text.size()))
    std::abort();
  (void)parse_front_matter_value(text);
  (void)split_front_matter_list(text);
  return 0;
}
