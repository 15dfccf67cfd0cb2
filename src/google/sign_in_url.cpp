// The pieces of a sign-in that need no network: PKCE values, the
// authorization address and the reading of the redirect's query.
#include <stdexcept>

#include "common/base64.h"
#include "common/fs.h"
#include "crypto/crypto.h"
#include "google/http_client.h"
#include "google/oauth.h"

namespace zudoze::google {

// Prepares the browser side of a Google sign-in and reads what comes back. A random verifier is
// hashed into a challenge, which goes into the authorization address with the caller's state, and
// the redirect's query is later split into a map. Nothing is kept here, so the caller must hold
// the verifier and state until the redirect arrives and compare the state itself.
std::string random_urlsafe(size_t n) {
  auto bytes = crypto::random_bytes(n);
  if (!bytes) throw std::runtime_error(bytes.error());
  return base64url_encode_nopad(*bytes);
}

// Encodes the raw 32-byte digest, not its hex text, giving 43 characters; this is the form that
// `S256` in google_auth_url announces.
std::string pkce_challenge(std::string_view verifier) {
  const auto digest = crypto::sha256(verifier);
  return base64url_encode_nopad(digest.data(), digest.size());
}

std::string google_auth_url(const GoogleConfig& config, std::string_view client_id, std::string_view challenge,
                            std::string_view state, std::string_view redirect_uri) {
  const std::pair<const char*, std::string_view> params[] = {
      {"client_id", client_id},   {"redirect_uri", redirect_uri}, {"response_type", "code"},
      {"scope", config.scope},    {"code_challenge", challenge},  {"code_challenge_method", "S256"},
      {"access_type", "offline"}, {"prompt", "consent"},          {"state", state},
  };
  std::string q;
  for (auto& [k, v] : params) {
    if (!q.empty()) q += '&';
    q += k;
    q += '=';
    q += percent_encode(v);
  }
  return config.auth_endpoint + "?" + q;
}

std::map<std::string, std::string> parse_redirect_query(std::string_view url) {
  std::map<std::string, std::string> out;
  auto qm = url.find('?');
  if (qm == std::string_view::npos) return out;
  std::string_view query = url.substr(qm + 1);
  // A second '?' ends the query, so `?a=1?b=2` yields only a = `1`.
  if (auto next = query.find('?'); next != std::string_view::npos) query = query.substr(0, next);
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string name(piece.substr(0, eq));
    std::string_view raw = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    std::string decoded;
    for (size_t i = 0; i < raw.size(); ++i) {
      // Both digits must lie inside raw, so a cut-off `%4` at the end is copied unchanged. `%2F`
      // gives 2 * 16 + 15 = 47, a '/', while '+' stays a plus.
      if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
        decoded += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
        i += 2;
      } else {
        decoded += raw[i];
      }
    }
    // A value that does not decode to UTF-8 keeps its escaped text, as `%FF` does. A repeated name
    // keeps its last value.
    out[name] = is_valid_utf8(decoded) ? decoded : std::string(raw);
  }
  return out;
}

}  // namespace zudoze::google
