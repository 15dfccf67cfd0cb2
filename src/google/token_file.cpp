// The stored Google connection: the token file's payload, protected with
// AES-256-GCM under a per-user key that the secret store keeps.
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "common/base64.h"
#include "common/fs.h"
#include "crypto/crypto.h"
#include "google/oauth.h"

namespace zudoze::google {
namespace {

// Keeps the Google connection on disk as a marker prefix followed by base64 of a nonce and the
// sealed JSON. Saving encodes the set, gets or creates the key in the secret store, seals and
// replaces the file; reading runs the same steps backwards but does not create a key. The prefix
// decides how a file is read: without it the content is taken as plain JSON and saved again in
// protected form. The file and the stored key belong together, so losing the key makes the file
// unreadable.
constexpr std::string_view kProtectedPrefix = "zudoze-protected:1:";

}  // namespace

std::string encode_token_set(const TokenSet& t) {
  Json j = Json::object();
  j["refreshToken"] = t.refreshToken;
  j["accessToken"] = t.accessToken;
  j["expiresAtMs"] = t.expiresAtMs;
  return dump_json(j);
}

std::optional<TokenSet> decode_token_set(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& o = *parsed;
  auto r = o.find("refreshToken");
  auto a = o.find("accessToken");
  auto e = o.find("expiresAtMs");
  if (r == o.end() || a == o.end() || e == o.end()) return std::nullopt;
  // A negative or fractional expiry, such as -1 or 1.5, rejects the whole set rather than being
  // converted to uint64_t.
  if (!r->is_string() || !a->is_string() || !e->is_number_unsigned()) return std::nullopt;
  return TokenSet{r->get<std::string>(), a->get<std::string>(), e->get<uint64_t>()};
}

Result<std::filesystem::path> google_token_path(const platform::AppHandle& app) {
  if (app.data_dir.empty()) return err("The application-data folder could not be resolved.");
  std::error_code ec;
  // Runs for reads as well as saves. A folder that already exists is not an error, so repeated
  // calls do no harm.
  std::filesystem::create_directories(app.data_dir, ec);
  if (ec) return err(os_error_text(ec));
  return app.data_dir / "google-token.json";
}

bool is_protected_form(std::string_view content) {
  // substr clamps to the content's length, so a file shorter than the prefix, even an empty one,
  // compares unequal instead of throwing.
  return content.substr(0, kProtectedPrefix.size()) == kProtectedPrefix;
}

namespace {

// `store_failed` tells a store that could not answer (a locked keyring) from a
// key that is missing or damaged.
Result<std::string> token_key(platform::SecretStore* secrets, bool create, bool* store_failed = nullptr) {
  if (!secrets) return err("No protected storage is available for the Google connection.");
  auto stored = secrets->load(kTokenKeyName);
  if (!stored) {
    // Set only when the load itself fails. A null store, a missing key and a damaged key leave it
    // false, and read_google_token then reports no connection instead of an error.
    if (store_failed) *store_failed = true;
    return stored.take_error();
  }
  if (*stored) {
    auto key = base64_decode(**stored);
    // With `create`, a key that is not valid base64 or not 32 bytes long falls through and is
    // replaced below; anything sealed under the earlier key can then no longer be opened.
    if (key && key->size() == 32) return *key;
    if (!create) return err("The key of the Google connection is damaged.");
  }
  if (!create) return err("The key of the Google connection is missing.");
  auto key = crypto::random_bytes(32);
  if (!key) throw std::runtime_error(key.error());
  // Stored before it is returned, so no payload is sealed under a key that the store refused to
  // keep.
  auto st = secrets->store(kTokenKeyName, base64_encode(*key));
  if (!st) return st.take_error();
  return *key;
}

// The cipher under a 32-byte key as stored.
std::unique_ptr<crypto::Gcm> token_cipher(const std::string& key) {
  crypto::Key256 k;
  // Copies k.size() bytes unchecked and relies on token_key, which returns only keys of 32 bytes.
  std::memcpy(k.data(), key.data(), k.size());
  auto gcm = std::make_unique<crypto::Gcm>(k);
  crypto::wipe(k.data(), k.size());
  return gcm;
}

}  // namespace

Result<std::string> protect_token_payload(platform::SecretStore* secrets, std::string_view payload) {
  auto key = token_key(secrets, true);
  if (!key) return key.take_error();
  // The key is reused for every save, so each one needs a fresh nonce: repeating a nonce under the
  // same key breaks GCM's secrecy and its tamper check.
  auto nonce = crypto::random_bytes(crypto::Gcm::kNonceSize);
  if (!nonce) throw std::runtime_error(nonce.error());
  std::string out = std::move(*nonce);
  // Room for the nonce, the ciphertext and the tag in one buffer. A 100-byte payload takes 12 +
  // 100 + 16 = 128 bytes before base64.
  out.resize(crypto::Gcm::kNonceSize + payload.size() + crypto::Gcm::kTagSize);
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  if (!token_cipher(*key)->seal(p, nullptr, 0, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                                p + crypto::Gcm::kNonceSize))
    return err("The Google connection could not be protected.");
  return std::string(kProtectedPrefix) + base64_encode(out);
}

namespace {

Result<std::string> unprotect_payload(platform::SecretStore* secrets, std::string_view content, bool* store_failed) {
  if (!is_protected_form(content)) return err("not a protected token file");
  std::string_view b64 = content.substr(kProtectedPrefix.size());
  while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.remove_suffix(1);
  auto raw = base64_decode(b64);
  // Nonce and tag alone need 28 bytes. Anything shorter would make the size subtraction for
  // `plain` wrap around, and it is refused before the secret store is asked for the key.
  if (!raw || raw->size() < 12 + 16) return err("damaged token file");
  auto key = token_key(secrets, false, store_failed);
  if (!key) return key.take_error();
  const auto* p = reinterpret_cast<const uint8_t*>(raw->data());
  std::string plain(raw->size() - crypto::Gcm::kNonceSize - crypto::Gcm::kTagSize, '\0');
  // The length passed covers ciphertext and tag together. A wrong key or a changed byte fails the
  // tag check, and `plain` is then dropped.
  if (!token_cipher(*key)->open(p, nullptr, 0, p + crypto::Gcm::kNonceSize, raw->size() - crypto::Gcm::kNonceSize,
                                reinterpret_cast<uint8_t*>(plain.data())))
    return err("the token file was protected for another user or key");
  return plain;
}

}  // namespace

Result<std::string> unprotect_token_payload(platform::SecretStore* secrets, std::string_view content) {
  return unprotect_payload(secrets, content, nullptr);
}

std::optional<TokenSet> load_google_token(const platform::AppHandle& app) {
  auto t = read_google_token(app);
  // Folds an error into an empty result, so callers that must tell a locked store from no
  // connection need read_google_token.
  return t ? *t : std::nullopt;
}

Result<std::optional<TokenSet>> read_google_token(const platform::AppHandle& app) {
  auto path = google_token_path(app);
  if (!path) return std::optional<TokenSet>();
  auto content = read_file(*path);
  if (!content) return std::optional<TokenSet>();
  if (is_protected_form(*content)) {
    std::optional<std::string> plain;
    bool store_failed = false;
    // An exception leaves `plain` empty and so counts as no connection; only a failed store load
    // leaves this block as an error.
    try {
      auto p = unprotect_payload(app.secrets, *content, &store_failed);
      if (p)
        plain = std::move(*p);
      else if (store_failed)
        return p.take_error();
    } catch (const std::exception&) {
    }
    if (!plain) return std::optional<TokenSet>();
    return decode_token_set(*plain);
  }
  auto t = decode_token_set(*content);
  // An unprotected file is read this once and then kept only protected.
  if (t) {
    // The outcome is ignored on purpose: the set already read is returned even if the save fails,
    // and a file left unprotected is tried again on the next read.
    try {
      (void)save_google_token(app, *t);
    } catch (const std::exception&) {
    }
  }
  return t;
}

Status save_google_token(const platform::AppHandle& app, const TokenSet& t) {
  auto path = google_token_path(app);
  if (!path) return path.take_error();
  // Sealing finishes before the file is touched, so a failure here leaves the previous connection
  // in place.
  auto protected_form = protect_token_payload(app.secrets, encode_token_set(t));
  if (!protected_form) return protected_form.take_error();
  // Created 0600 rather than narrowed afterwards, so no other local user can
  // open it between the two steps.
  return write_file_atomic(*path, *protected_form, 0600);
}

}  // namespace zudoze::google
