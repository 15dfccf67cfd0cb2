/*
 * Puts the kernel's random source and Nettle's cipher, key derivation and hashes behind plain byte
 * and string calls. Work that touches the system returns a Result, while hashing bytes in memory
 * has no failure to report. Gcm and Md5Stream hold their Nettle context in a private State, which
 * keeps Nettle's types out of the header. Both change that context as they work and take no lock,
 * so one object must not serve two threads at once.
 */
#include "crypto/crypto.h"

// Nettle rather than the larger TLS library: a process that only seals or
// opens a backup then maps a few hundred kilobytes of cipher code instead of
// several megabytes, and Nettle picks the AES, carry-less multiply and SHA
// instructions of the processor at run time.
#include <fcntl.h>
#include <nettle/gcm.h>
#include <nettle/md5.h>
#include <nettle/memops.h>
#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/fs.h"

namespace zudoze::crypto {

Result<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  size_t got = 0;
  while (got < count) {
    // One call may deliver fewer bytes than asked, for instance when a signal interrupts a large
    // request, so the loop continues behind what it already has.
    ssize_t n = ::getrandom(out.data() + got, count - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err("OS RNG unavailable: " + last_os_error());
    }
    got += static_cast<size_t>(n);
  }
  return out;
}

Result<std::string> random_hex(size_t count) {
  auto bytes = random_bytes(count);
  if (!bytes) return err(bytes.error());
  // Two digits per byte: a count of 16 gives 32 characters.
  return to_hex(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

Key256 pbkdf2_sha256(std::string_view password, std::string_view salt, uint32_t iterations) {
  Key256 key{};
  // No round at all reads as one, as the rounds' definition gives the first
  // round's output before any repetition (the library would stop instead).
  if (iterations == 0) iterations = 1;
  pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations, salt.size(),
                     reinterpret_cast<const uint8_t*>(salt.data()), key.size(), key.data());
  return key;
}

struct Gcm::State {
  gcm_aes256_ctx ctx;
};

// Only the key is set here; seal() and open() each set their own nonce on the same context.
Gcm::Gcm(const Key256& key) : st_(std::make_unique<State>()) { gcm_aes256_set_key(&st_->ctx, key.data()); }

// The expanded key lies in State and is overwritten here, before the member's destructor frees the
// memory.
Gcm::~Gcm() { wipe(st_.get(), sizeof(State)); }

bool Gcm::seal(const uint8_t nonce[kNonceSize], const uint8_t* aad, size_t aad_len, const uint8_t* in, size_t len,
               uint8_t* out) {
  gcm_aes256_ctx* ctx = &st_->ctx;
  // Setting the nonce also starts the authentication afresh, and additional data must go in before
  // the message. A nonce must not be used twice with one key: GCM then loses both secrecy and
  // authenticity.
  gcm_aes256_set_iv(ctx, kNonceSize, nonce);
  if (aad_len > 0) gcm_aes256_update(ctx, aad_len, aad);
  if (len > 0) gcm_aes256_encrypt(ctx, len, out, in);
  // The tag follows the ciphertext directly: with len 100 it fills bytes 100 to 115 of `out`.
  gcm_aes256_digest(ctx, kTagSize, out + len);
  return true;
}

bool Gcm::open(const uint8_t nonce[kNonceSize], const uint8_t* aad, size_t aad_len, const uint8_t* sealed,
               size_t sealed_len, uint8_t* out) {
  // Without this check the subtraction below would wrap to a huge length.
  if (sealed_len < kTagSize) return false;
  const size_t len = sealed_len - kTagSize;
  // The tag is kept aside first: `out` may be `sealed` itself.
  uint8_t want[kTagSize], got[kTagSize];
  std::memcpy(want, sealed + len, kTagSize);
  gcm_aes256_ctx* ctx = &st_->ctx;
  gcm_aes256_set_iv(ctx, kNonceSize, nonce);
  if (aad_len > 0) gcm_aes256_update(ctx, aad_len, aad);
  if (len > 0) gcm_aes256_decrypt(ctx, len, out, sealed);
  gcm_aes256_digest(ctx, kTagSize, got);
  // memeql_sec takes the same time wherever the tags differ, so timing does not show how many
  // bytes matched.
  return memeql_sec(want, got, kTagSize) != 0;
}

std::array<uint8_t, 32> sha256(std::string_view data) {
  std::array<uint8_t, 32> out{};
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
  sha256_digest(&ctx, out.size(), out.data());
  return out;
}

std::string to_hex(const uint8_t* data, size_t len) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
    // High half first: 0x3f becomes "3f".
    s += kHex[data[i] >> 4];
    s += kHex[data[i] & 15];
  }
  return s;
}

std::string sha256_hex(std::string_view data) {
  auto d = sha256(data);
  return to_hex(d.data(), d.size());
}

std::string md5_hex(std::string_view data) {
  uint8_t out[MD5_DIGEST_SIZE];
  md5_ctx ctx;
  md5_init(&ctx);
  md5_update(&ctx, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
  md5_digest(&ctx, sizeof out, out);
  return to_hex(out, sizeof out);
}

struct Md5Stream::State {
  md5_ctx ctx;
};

Md5Stream::Md5Stream() : st_(std::make_unique<State>()) { reset(); }
Md5Stream::~Md5Stream() = default;
void Md5Stream::reset() { md5_init(&st_->ctx); }
void Md5Stream::update(std::string_view bytes) {
  md5_update(&st_->ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
}
std::string Md5Stream::hex() {
  uint8_t out[MD5_DIGEST_SIZE];
  // Nettle's md5_digest also resets the context, so a second call with no update between gives the
  // hash of no bytes.
  md5_digest(&st_->ctx, sizeof out, out);
  return to_hex(out, sizeof out);
}

std::string Md5Stream::hex_so_far() const {
  // The digest pads and resets its context, so it works on a copy and the running one can take
  // more bytes.
  md5_ctx copy = st_->ctx;
  uint8_t out[MD5_DIGEST_SIZE];
  md5_digest(&copy, sizeof out, out);
  return to_hex(out, sizeof out);
}

Result<std::string> md5_file_hex(const std::filesystem::path& path) {
  // release() takes the descriptor out of its owner, so every exit from here on has to close it.
  int fd = open_fd(path, O_RDONLY | O_CLOEXEC).release();
  if (fd < 0) return err(last_os_error());
  md5_ctx ctx;
  md5_init(&ctx);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is taken before close(), which may change errno.
      std::string e = last_os_error();
      ::close(fd);
      return err(e);
    }
    if (n == 0) break;
    md5_update(&ctx, static_cast<size_t>(n), reinterpret_cast<const uint8_t*>(buf));
  }
  ::close(fd);
  uint8_t out[MD5_DIGEST_SIZE];
  md5_digest(&ctx, sizeof out, out);
  return to_hex(out, sizeof out);
}

void wipe(void* data, size_t len) {
  // Unlike a plain memset, explicit_bzero is not dropped by the optimiser when the memory is not
  // read again.
  if (data && len) ::explicit_bzero(data, len);
}

}  // namespace zudoze::crypto
