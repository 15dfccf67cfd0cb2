#include "crypto/crypto.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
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
  Key256 key{};
  // OpenSSL takes the round count as an int; callers bound it far below.
  const int rounds = iterations > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(iterations);
  static const char kEmpty[1] = {0};
  PKCS5_PBKDF2_HMAC(password.empty() ? kEmpty : password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.empty() ? kEmpty : salt.data()),
                    static_cast<int>(salt.size()), rounds, EVP_sha256(), static_cast<int>(key.size()), key.data());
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
