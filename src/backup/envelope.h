// The configuration envelope: a text sealed under a password into a
// self-describing JSON record, and random passphrases.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::backup {

inline constexpr uint32_t kEnvelopeIterations = 600000;

struct EncryptedBackup {
  std::string app;
  std::string kind;
  uint32_t version = 0;
  std::string kdf;
  uint32_t iterations = 0;
  std::string salt;
  std::string iv;
  std::string cipher;
  std::string data;
};

// Reads the record from an object (any key order, unknown keys ignored) or an
// array of the nine values. The error is the reader's reason, e.g.
// "missing field `cipher`" or "invalid type: null, expected struct
// EncryptedBackup".
Result<EncryptedBackup> read_encrypted_backup(const nlohmann::json& value);
Result<EncryptedBackup> read_encrypted_backup(const Json& value);

// The envelope's pretty-printed JSON text (two-space indent, no final line
// break).
std::string envelope_text(const EncryptedBackup& e);

Result<std::string> encrypt_envelope(std::string_view plaintext, std::string_view password);
// Known-answer seam: a fixed 16-byte salt and 12-byte iv.
Result<std::string> encrypt_envelope_with(std::string_view plaintext, std::string_view password, std::string_view salt,
                                          std::string_view iv);

// Highest round count an envelope may ask for (see kMaxReadIterations).
inline constexpr uint32_t kMaxEnvelopeIterations = 10000000;
Result<std::string> decrypt_envelope(const EncryptedBackup& e, std::string_view password,
                                     uint32_t max_iterations = kMaxEnvelopeIterations);

// 24 random bytes in URL-safe base64 without padding: 32 characters.
Result<std::string> new_passphrase();

}  // namespace zudoze::backup
