// Base64 in the two forms the system uses: standard with padding (file data,
// salts, nonces, ciphertexts) and URL-safe without padding (sign-in values,
// passphrases).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace zudoze {

std::string base64_encode(const uint8_t* data, size_t len);
inline std::string base64_encode(std::string_view s) {
  return base64_encode(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
inline std::string base64_encode(const std::vector<uint8_t>& v) { return base64_encode(v.data(), v.size()); }

// Strict decoder: standard alphabet, "=" padding, canonical text only, no
// white space. Failures: "Invalid symbol {byte}, offset {i}.",
// "Invalid input length: {n}", "Invalid last symbol {byte}, offset {i}.",
// "Invalid padding".
Result<std::string> base64_decode(std::string_view text);

std::string base64url_encode_nopad(const uint8_t* data, size_t len);
inline std::string base64url_encode_nopad(std::string_view s) {
  return base64url_encode_nopad(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}
Result<std::string> base64url_decode_nopad(std::string_view text);

}  // namespace zudoze
