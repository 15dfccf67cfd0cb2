#include "crypto/crypto.h"

// The one-shot SHA-256 routines stay in the library, marked deprecated in
// favour of the generic digest interface, which is several times slower for
// the key derivation's many tiny messages.
#define OPENSSL_SUPPRESS_DEPRECATED

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "common/fs.h"

namespace zudoze::crypto {

Result<std::string> random_bytes(size_t count) {
  std::string out(count, '\0');
  size_t got = 0;
  while (got < count) {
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
  return to_hex(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size());
}

Key256 pbkdf2_sha256(std::string_view password, std::string_view salt, uint32_t iterations) {
  // HMAC-SHA256 with the key's inner and outer pad states computed once: each
  // round then costs two compressions and a copy of two small structures,
  // where the generic routine sets up a digest context per round. The 32-byte
  // output is one PBKDF2 block.
  Key256 key{};
  uint8_t k[64] = {};
  if (password.size() > 64) {
    SHA256(reinterpret_cast<const uint8_t*>(password.data()), password.size(), k);
  } else if (!password.empty()) {
    std::memcpy(k, password.data(), password.size());
  }
  uint8_t pad[64];
  SHA256_CTX inner, outer;
  for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x36;
  SHA256_Init(&inner);
  SHA256_Update(&inner, pad, 64);
  for (int i = 0; i < 64; ++i) pad[i] = k[i] ^ 0x5c;
  SHA256_Init(&outer);
  SHA256_Update(&outer, pad, 64);

  const auto hmac = [&](const uint8_t* msg, size_t len, const uint8_t* tail, size_t tail_len, uint8_t out[32]) {
    SHA256_CTX c = inner;
    SHA256_Update(&c, msg, len);
    if (tail_len) SHA256_Update(&c, tail, tail_len);
    SHA256_Final(out, &c);
    c = outer;
    SHA256_Update(&c, out, 32);
    SHA256_Final(out, &c);
  };
  static const uint8_t kBlockOne[4] = {0, 0, 0, 1};
  uint8_t u[32];
  hmac(reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), kBlockOne, 4, u);
  std::memcpy(key.data(), u, 32);
  for (uint32_t r = 1; r < iterations; ++r) {
    hmac(u, 32, nullptr, 0, u);
    for (int i = 0; i < 32; ++i) key[static_cast<size_t>(i)] ^= u[i];
  }
  wipe(k, sizeof k);
  wipe(pad, sizeof pad);
  wipe(u, sizeof u);
  wipe(&inner, sizeof inner);
  wipe(&outer, sizeof outer);
  return key;
}

Gcm::Gcm(const Key256& key) : ctx_(EVP_CIPHER_CTX_new()), key_(key) {}

Gcm::~Gcm() {
  EVP_CIPHER_CTX_free(static_cast<EVP_CIPHER_CTX*>(ctx_));
  wipe(key_.data(), key_.size());
}

bool Gcm::ready_for(bool encrypt) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  if (!ctx) return false;
  const int want = encrypt ? 1 : 0;
  if (mode_ == want) return true;
  const int ok = encrypt ? EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_.data(), nullptr)
                         : EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key_.data(), nullptr);
  if (ok != 1) return false;
  mode_ = want;
  return true;
}

bool Gcm::seal(const uint8_t nonce[kNonceSize], const uint8_t* aad, size_t aad_len, const uint8_t* in, size_t len,
               uint8_t* out) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  if (!ready_for(true) || len > static_cast<size_t>(INT_MAX) || aad_len > static_cast<size_t>(INT_MAX)) return false;
  if (EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) != 1) return false;
  int n = 0;
  if (aad_len > 0 && EVP_EncryptUpdate(ctx, nullptr, &n, aad, static_cast<int>(aad_len)) != 1) return false;
  int produced = 0;
  if (len > 0) {
    if (EVP_EncryptUpdate(ctx, out, &n, in, static_cast<int>(len)) != 1) return false;
    produced = n;
  }
  if (EVP_EncryptFinal_ex(ctx, out + produced, &n) != 1) return false;
  produced += n;
  if (static_cast<size_t>(produced) != len) return false;
  return EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), out + len) == 1;
}

bool Gcm::open(const uint8_t nonce[kNonceSize], const uint8_t* aad, size_t aad_len, const uint8_t* sealed,
               size_t sealed_len, uint8_t* out) {
  auto* ctx = static_cast<EVP_CIPHER_CTX*>(ctx_);
  if (sealed_len < kTagSize || !ready_for(false)) return false;
  const size_t len = sealed_len - kTagSize;
  if (len > static_cast<size_t>(INT_MAX) || aad_len > static_cast<size_t>(INT_MAX)) return false;
  if (EVP_DecryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce) != 1) return false;
  int n = 0;
  if (aad_len > 0 && EVP_DecryptUpdate(ctx, nullptr, &n, aad, static_cast<int>(aad_len)) != 1) return false;
  int produced = 0;
  if (len > 0) {
    if (EVP_DecryptUpdate(ctx, out, &n, sealed, static_cast<int>(len)) != 1) return false;
    produced = n;
  }
  uint8_t tag[kTagSize];
  std::memcpy(tag, sealed + len, kTagSize);
  if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) != 1) return false;
  if (EVP_DecryptFinal_ex(ctx, out + produced, &n) != 1) return false;
  return static_cast<size_t>(produced + n) == len;
}

std::array<uint8_t, 32> sha256(std::string_view data) {
  std::array<uint8_t, 32> out{};
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

std::string to_hex(const uint8_t* data, size_t len) {
  static const char kHex[] = "0123456789abcdef";
  std::string s;
  s.reserve(len * 2);
  for (size_t i = 0; i < len; ++i) {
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
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_md5(), nullptr);
  return to_hex(out, len);
}

Md5Stream::Md5Stream() : ctx_(EVP_MD_CTX_new()) { reset(); }
Md5Stream::~Md5Stream() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }
void Md5Stream::reset() { EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_md5(), nullptr); }
void Md5Stream::update(std::string_view bytes) {
  EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), bytes.data(), bytes.size());
}
std::string Md5Stream::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out, &len);
  return to_hex(out, len);
}

std::string Md5Stream::hex_so_far() const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> copy(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_MD_CTX_copy_ex(copy.get(), static_cast<const EVP_MD_CTX*>(ctx_));
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(copy.get(), out, &len);
  return to_hex(out, len);
}

Result<std::string> md5_file_hex(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return err(last_os_error());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string e = last_os_error();
      ::close(fd);
      return err(e);
    }
    if (n == 0) break;
    EVP_DigestUpdate(ctx.get(), buf, static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), out, &len);
  return to_hex(out, len);
}

void wipe(void* data, size_t len) {
  if (data && len) OPENSSL_cleanse(data, len);
}

}  // namespace zudoze::crypto
