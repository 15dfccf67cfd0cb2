/*
 * Verifies a package in two steps with one Ed25519 key: first the signature over the package or
 * its hash, then a second signature over the first one plus the trusted comment. Both entry points
 * share verify and differ in the callback that supplies the signed bytes, from memory or from a
 * file. The callback runs after the key and signature have been parsed and their key ids compared,
 * so malformed input is refused before the package is read. The comment is returned once both
 * signatures hold.
 */
#include "host/core/minisign.h"

#include <fcntl.h>
#include <openssl/evp.h>

#include <functional>
#include <memory>
#include <vector>

#include "common/base64.h"

namespace zudoze::host {
namespace {

// Splits at '\n', strips one trailing '\r' and drops empty lines, so "a\r\n\nb" gives "a", "b".
// The fixed line indexes in verify therefore count non-empty lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) out.push_back(std::move(line));
    start = end + 1;
  }
  return out;
}

Result<std::string> decode(std::string_view b64, const char* what) {
  auto d = base64_decode(b64);
  if (!d) return err(std::string("The update ") + what + " is not valid base64");
  return d;
}

// Gives false for a key of the wrong length as well, since OpenSSL then creates no key object. The
// digest argument stays null because Ed25519 does its own hashing, and the one-shot call needs the
// whole message at once. The result is compared with 1 because OpenSSL can also report errors with
// other values, negative ones included.
bool ed25519_verify(std::string_view pubkey, std::string_view msg, std::string_view sig) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(pubkey.data()),
                                  pubkey.size()),
      EVP_PKEY_free);
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                          reinterpret_cast<const unsigned char*>(msg.data()), msg.size()) == 1;
}

Result<std::string> blake2b512_of(const fs::path& file) {
  UniqueFd fd = open_fd(file, O_RDONLY | O_CLOEXEC);
  if (fd.get() < 0) return err(last_os_error());
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_blake2b512(), nullptr) != 1) return err("BLAKE2b-512 is not available");
  // Pieces of 65536 bytes keep memory use constant whatever the file's size. A read of 0 bytes
  // ends the loop, and a read error fails the whole hash rather than giving the hash of a part.
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read_full_fd(fd.get(), buf.data(), buf.size());
    if (n < 0) return err(last_os_error());
    if (n == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n)) != 1) return err("BLAKE2b-512 failed");
  }
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), out, &len) != 1) return err("BLAKE2b-512 failed");
  return std::string(reinterpret_cast<char*>(out), len);
}

Result<std::string> blake2b512(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out, &len, EVP_blake2b512(), nullptr) != 1)
    return err("BLAKE2b-512 is not available");
  return std::string(reinterpret_cast<char*>(out), len);
}

// `signed_bytes(prehashed)` gives what the signature covers: the package's
// BLAKE2b-512 hash when prehashed, else the package itself.
Result<std::string> verify(const std::function<Result<std::string>(bool)>& signed_bytes, const std::string& pubkey_b64,
                           const std::string& signature_b64) {
  auto key_file = decode(pubkey_b64, "key");
  if (!key_file) return key_file.take_error();
  auto key_lines = lines_of(*key_file);
  if (key_lines.size() < 2) return err("The update key is not a minisign public key");
  auto key = decode(key_lines[1], "key");
  if (!key) return key.take_error();
  // The decoded key is 2 bytes of algorithm, 8 of key id and 32 of Ed25519 key, 42 in all. A key
  // is marked "Ed" even when its signatures are the prehashed "ED" kind.
  if (key->size() != 42 || key->compare(0, 2, "Ed") != 0) return err("The update key is not a minisign Ed25519 key");

  auto sig_file = decode(signature_b64, "signature");
  if (!sig_file) return sig_file.take_error();
  auto sig_lines = lines_of(*sig_file);
  if (sig_lines.size() < 4 || !sig_lines[2].starts_with("trusted comment: "))
    return err("The update signature is not a minisign signature");
  auto sig = decode(sig_lines[1], "signature");
  if (!sig) return sig.take_error();
  // Same layout as the key, but ending in a 64-byte signature: 2 + 8 + 64 = 74. The size check has
  // to come before the fixed offsets used below.
  if (sig->size() != 74) return err("The update signature is not a minisign signature");
  const std::string algorithm = sig->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return err("The update signature uses an unknown algorithm");
  // Equal key ids merely say which key to try; the proof is the Ed25519 check further down.
  if (sig->compare(2, 8, *key, 2, 8) != 0) return err("The update was signed with another key");

  // Both views point into *key and *sig, which must stay alive and unchanged until the last check.
  const std::string_view pk = std::string_view(*key).substr(10, 32);
  const std::string_view signature = std::string_view(*sig).substr(10, 64);
  auto message = signed_bytes(algorithm == "ED");
  if (!message) return message.take_error();
  if (!ed25519_verify(pk, *message, signature)) return err("The update's signature does not match the package");

  // The trusted comment is signed along with the signature, so it cannot be swapped.
  auto global = decode(sig_lines[3], "signature");
  if (!global) return global.take_error();
  // The prefix is not part of the signed text: for "trusted comment: v1" the second signature
  // covers the 64 signature bytes followed by "v1", 66 bytes in all.
  std::string comment = sig_lines[2].substr(std::string_view("trusted comment: ").size());
  if (global->size() != 64 || !ed25519_verify(pk, std::string(signature) + comment, *global))
    return err("The update signature's trusted comment does not match");
  return comment;
}

}  // namespace

Result<std::string> minisign_verify(std::string_view data, const std::string& pubkey_b64,
                                    const std::string& signature_b64) {
  // The callback refers to data without owning it, which is enough because verify calls it before
  // returning. A plain "Ed" signature costs a full copy of data here.
  return verify(
      [&](bool prehashed) -> Result<std::string> {
        if (prehashed) return blake2b512(data);
        return std::string(data);
      },
      pubkey_b64, signature_b64);
}

Result<std::string> minisign_verify_file(const fs::path& file, const std::string& pubkey_b64,
                                         const std::string& signature_b64) {
  return verify(
      [&](bool prehashed) -> Result<std::string> {
        // Ed25519 over the bytes themselves needs them whole; the download
        // that made this file is size-capped.
        if (prehashed) return blake2b512_of(file);
        return read_file(file);
      },
      pubkey_b64, signature_b64);
}

}  // namespace zudoze::host
