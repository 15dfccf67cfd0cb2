/*
 * Turns a text and a password into a JSON record and back. Sealing derives an AES-GCM key from the
 * password and a salt with PBKDF2, then stores salt, iv, round count and sealed bytes in the
 * record, so that only the password is needed to open it. Reading takes two steps:
 * read_encrypted_backup checks the record's shape and value types, and decrypt_envelope then
 * decodes the base64 fields, checks lengths and rounds, and opens the data. Opening works from the
 * salt, iv, data and iterations alone.
 */
#include "backup/envelope.h"

#include "backup/backup_file.h"
#include "common/base64.h"
#include "crypto/crypto.h"

namespace zudoze::backup {
namespace {

// The position in this list is the element's place in the array form and also the index into
// kNumeric and the slots of set_field. A change of order has to be made in all of them, and in the
// test for index 2.
constexpr const char* kFields[9] = {"app", "kind", "version", "kdf", "iterations", "salt", "iv", "cipher", "data"};
constexpr bool kNumeric[9] = {false, false, true, false, true, false, false, false, false};

template <class J>
Result<std::string> read_text(const J& v) {
  if (!v.is_string()) return err("invalid type: " + describe_json_value(v) + ", expected a string");
  return v.template get<std::string>();
}

template <class J>
Result<uint32_t> read_u32(const J& v) {
  // Unsigned comes first because the library's is_number_integer() is true for unsigned values
  // too, and reading a huge one as int64_t would change it. 4294967296 is refused here as one
  // above the u32 range; 600000.0 is a float, matches neither test and ends as an invalid type.
  if (v.is_number_unsigned()) {
    uint64_t x = v.template get<uint64_t>();
    if (x > 0xFFFFFFFFull) return err("invalid value: integer `" + std::to_string(x) + "`, expected u32");
    return static_cast<uint32_t>(x);
  }
  if (v.is_number_integer()) {
    int64_t x = v.template get<int64_t>();
    if (x < 0 || x > 0xFFFFFFFFll) return err("invalid value: integer `" + std::to_string(x) + "`, expected u32");
    return static_cast<uint32_t>(x);
  }
  return err("invalid type: " + describe_json_value(v) + ", expected u32");
}

template <class J>
Status set_field(EncryptedBackup& e, int i, const J& v) {
  if (kNumeric[i]) {
    auto n = read_u32(v);
    if (!n) return std::move(n).take_error();
    (i == 2 ? e.version : e.iterations) = *n;
    return {};
  }
  auto t = read_text(v);
  if (!t) return std::move(t).take_error();
  // The two null slots are the numeric fields, which returned above, so they are never
  // dereferenced.
  std::string* slots[9] = {&e.app, &e.kind, nullptr, &e.kdf, nullptr, &e.salt, &e.iv, &e.cipher, &e.data};
  *slots[i] = std::move(*t);
  return {};
}

template <class J>
Result<EncryptedBackup> read_record(const J& value) {
  EncryptedBackup e;
  if (value.is_array()) {
    const size_t n = value.size();
    // A short array is refused before any element is read, which keeps the indexing in range. A
    // long one is refused only after its first nine values were read, so ten elements starting
    // with a number report the wrong type, not the length.
    if (n < 9) return err("invalid length " + std::to_string(n) + ", expected struct EncryptedBackup with 9 elements");
    for (int i = 0; i < 9; ++i) {
      auto st = set_field(e, i, value[static_cast<size_t>(i)]);
      if (!st) return std::move(st).take_error();
    }
    if (n > 9) return err("invalid length " + std::to_string(n) + ", expected fewer elements in array");
    return e;
  }
  if (!value.is_object())
    return err("invalid type: " + describe_json_value(value) + ", expected struct EncryptedBackup");
  // A parsed object cannot repeat a key: the strict reader refuses it before.
  for (int i = 0; i < 9; ++i) {
    auto it = value.find(kFields[i]);
    if (it == value.end()) continue;
    auto st = set_field(e, i, *it);
    if (!st) return std::move(st).take_error();
  }
  for (int i = 0; i < 9; ++i)
    if (value.find(kFields[i]) == value.end()) return err(std::string("missing field `") + kFields[i] + "`");
  return e;
}

}  // namespace

Result<EncryptedBackup> read_encrypted_backup(const nlohmann::json& value) { return read_record(value); }
Result<EncryptedBackup> read_encrypted_backup(const Json& value) { return read_record(value); }

std::string envelope_text(const EncryptedBackup& e) {
  Json j = Json::object();
  j["app"] = e.app;
  j["kind"] = e.kind;
  j["version"] = e.version;
  j["kdf"] = e.kdf;
  j["iterations"] = e.iterations;
  j["salt"] = e.salt;
  j["iv"] = e.iv;
  j["cipher"] = e.cipher;
  j["data"] = e.data;
  return j.dump(2);
}

Result<std::string> encrypt_envelope_with(std::string_view plaintext, std::string_view password, std::string_view salt,
                                          std::string_view iv) {
  // seal() gets the iv as a bare pointer without a length, so a shorter one has to be stopped here
  // or it would be read past its end.
  if (iv.size() != crypto::Gcm::kNonceSize) return err(kMsgEncryptFailed);
  crypto::Gcm gcm(crypto::pbkdf2_sha256(password, salt, kEnvelopeIterations));
  std::string sealed(plaintext.size() + crypto::Gcm::kTagSize, '\0');
  if (!gcm.seal(reinterpret_cast<const uint8_t*>(iv.data()), nullptr, 0,
                reinterpret_cast<const uint8_t*>(plaintext.data()), plaintext.size(),
                reinterpret_cast<uint8_t*>(sealed.data())))
    return err(kMsgEncryptFailed);
  // The values follow the declaration order of EncryptedBackup. The round count is written out so
  // that envelopes made before a change of kEnvelopeIterations still open.
  EncryptedBackup e{"zudoze",
                    "zudoze-config-backup-encrypted",
                    1,
                    "PBKDF2-SHA256",
                    kEnvelopeIterations,
                    base64_encode(salt),
                    base64_encode(iv),
                    "AES-GCM",
                    base64_encode(sealed)};
  return envelope_text(e);
}

Result<std::string> encrypt_envelope(std::string_view plaintext, std::string_view password) {
  auto salt = crypto::random_bytes(16);
  if (!salt) return std::move(salt).take_error();
  // Salt and iv are drawn anew for each envelope, because GCM must not use the same key and iv for
  // two texts.
  auto iv = crypto::random_bytes(12);
  if (!iv) return std::move(iv).take_error();
  return encrypt_envelope_with(plaintext, password, *salt, *iv);
}

Result<std::string> decrypt_envelope(const EncryptedBackup& e, std::string_view password, uint32_t max_iterations) {
  auto salt = base64_decode(e.salt);
  if (!salt) return err("Backup file is damaged (salt).");
  auto iv = base64_decode(e.iv);
  if (!iv) return err("Backup file is damaged (iv).");
  auto data = base64_decode(e.data);
  if (!data) return err("Backup file is damaged (data).");
  if (iv->size() != crypto::Gcm::kNonceSize) return err("Backup file is damaged (iv length).");
  // A count of 0 stands for the default of 600000, and the result still has to pass the limit.
  // With the default limit 10000000 is accepted and 10000001 refused, before the derivation, whose
  // time grows with the count.
  const uint32_t iterations = e.iterations == 0 ? kEnvelopeIterations : e.iterations;
  if (iterations > max_iterations) return err("Backup file is damaged (iterations).");
  // Without this test the subtraction below would wrap around to a huge size. Data of exactly the
  // tag's length passes and stands for an empty text.
  if (data->size() < crypto::Gcm::kTagSize) return err(kMsgWrongPassword);
  crypto::Gcm gcm(crypto::pbkdf2_sha256(password, *salt, iterations));
  std::string plain(data->size() - crypto::Gcm::kTagSize, '\0');
  if (!gcm.open(reinterpret_cast<const uint8_t*>(iv->data()), nullptr, 0,
                reinterpret_cast<const uint8_t*>(data->data()), data->size(),
                reinterpret_cast<uint8_t*>(plain.data()))) {
    // GCM cannot tell a wrong password from altered data, so both get the same message. Whatever
    // open() left in the buffer is unauthenticated and is wiped before the memory is freed.
    crypto::wipe(plain.data(), plain.size());
    return err(kMsgWrongPassword);
  }
  if (!is_valid_utf8(plain)) {
    crypto::wipe(plain.data(), plain.size());
    return err("Backup contents are not valid UTF-8.");
  }
  return plain;
}

Result<std::string> new_passphrase() {
  auto bytes = crypto::random_bytes(24);
  if (!bytes) return std::move(bytes).take_error();
  return base64url_encode_nopad(*bytes);
}

}  // namespace zudoze::backup
