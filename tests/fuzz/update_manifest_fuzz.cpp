// Feeds arbitrary text to the update manifest reader, as an update server
// could: it must answer (an offer, nothing or an error) and never crash, and
// an offer it gives carries the fields a download needs.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "host/core/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (bool appimage : {false, true}) {
    auto r = zudoze::host::read_update_manifest(text, "1.0.0", appimage);
    if (r.ok() && r.value() && (r.value()->url.empty() || r.value()->signature.empty())) std::abort();
  }
  return 0;
}
