// Feeds arbitrary text to the configuration envelope's reader: the strict
// JSON reader, the record reader, then the opening itself.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "backup/envelope.h"
#include "common/fs.h"
#include "common/json.h"
#include "fuzz_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zudoze;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = parse_json_strict(text);
  if (!parsed) return 0;
  auto record = backup::read_encrypted_backup(*parsed);
  if (!record) {
    if (record.error().empty()) std::abort();
    return 0;
  }
  auto plain = backup::decrypt_envelope(*record, fuzzing::kPassword, fuzzing::kMaxRounds);
  if (plain.ok() && !is_valid_utf8(*plain)) std::abort();
  if (!plain.ok() && plain.error().rfind("Backup", 0) != 0 && plain.error().rfind("Wrong password", 0) != 0)
    std::abort();
  return 0;
}
