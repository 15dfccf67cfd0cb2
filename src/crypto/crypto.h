// Cryptographic building blocks of backups, sign-in and sync: the system's
// random source, PBKDF2-HMAC-SHA256, AES-256-GCM and the hashes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zudoze::crypto {

// `count` bytes from the kernel's random generator (getrandom), or
// "OS RNG unavailable: <reason>".
Result<std::string> random_bytes(size_t count);
// `count` random bytes as lower-case hexadecimal (tokens and nonces), or the
// same failure.
Result<std::string> random_hex(size_t count);

using Key256 = std::array<uint8_t, 32>;

// PBKDF2 with HMAC-SHA256 over the password bytes as given (no trimming, no
// normalisation), 32 bytes of output.
Key256 pbkdf2_sha256(std::string_view password, std::string_view salt, uint32_t iterations);

// One AES-256-GCM context reused for many messages under one key, so the key
// schedule is computed once per file rather than once per chunk.
class Gcm {
 public:
  static constexpr size_t kNonceSize = 12;
  static constexpr size_t kTagSize = 16;

  explicit Gcm(const Key256& key);
  ~Gcm();
  Gcm(const Gcm&) = delete;
  Gcm& operator=(const Gcm&) = delete;

  // Writes len bytes of ciphertext and then the 16-byte tag to `out` (which
  // must hold len + 16 bytes, and may be `in`). False when the cipher refuses.
  bool seal(const uint8_t nonce[kNonceSize], const uint8_t* aad, size_t aad_len, const uint8_t* in, size_t len,
            uint8_t* out);
  // Opens ciphertext followed by its tag (sealed_len >= 16) into `out`
  // (sealed_len - 16 bytes). False when the tag does not verify; `out` may
  // then hold unauthenticated bytes that the caller must discard.
  bool open(const uint8_t nonce[kNonceSize], const uint8_t* aad, size_t aad_len, const uint8_t* sealed,
            size_t sealed_len, uint8_t* out);

 private:
  struct State;
  std::unique_ptr<State> st_;
};

std::array<uint8_t, 32> sha256(std::string_view data);
std::string to_hex(const uint8_t* data, size_t len);
std::string sha256_hex(std::string_view data);

// Lower-case hexadecimal MD5, as Drive reports a file's md5Checksum.
std::string md5_hex(std::string_view data);
// The same over a file's bytes, read in pieces; the os error text on failure.
Result<std::string> md5_file_hex(const std::filesystem::path& path);

// The same over bytes that arrive in pieces.
class Md5Stream {
 public:
  Md5Stream();
  ~Md5Stream();
  Md5Stream(const Md5Stream&) = delete;
  Md5Stream& operator=(const Md5Stream&) = delete;
  void update(std::string_view bytes);
  // Starts over, as if nothing had been added.
  void reset();
  std::string hex();  // once, at the end (or before a reset)
  // The hash of what was added so far; more may be added after.
  std::string hex_so_far() const;

 private:
  struct State;
  std::unique_ptr<State> st_;
};

// Overwrites secrets before their memory is released.
void wipe(void* data, size_t len);

}  // namespace zudoze::crypto
