// Google sign-in: the stored connection (token_file.cpp), the token request
// (token_request.cpp), the PKCE values, authorization URL and redirect parser
// (sign_in_url.cpp), the desktop sign-in through a loopback redirect
// (loopback_sign_in.cpp) and the mobile sign-in flow (mobile_sign_in.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "google/google_config.h"
#include "platform/platform.h"

namespace zudoze::google {

struct TokenSet {
  std::string refreshToken;
  std::string accessToken;
  uint64_t expiresAtMs = 0;
};

// Compact JSON with the keys in the order above (the token file's payload).
std::string encode_token_set(const TokenSet& t);
// Strict reading of a payload: all three keys, right types, no repeated key.
std::optional<TokenSet> decode_token_set(std::string_view text);

// The secret-store entry that holds the key protecting the token file.
inline constexpr const char* kTokenKeyName = "google-token-key";

Result<std::filesystem::path> google_token_path(const platform::AppHandle& app);
// Nothing when the file is missing, damaged, or cannot be unprotected. A file
// still in the unprotected form is rewritten protected once it has been read.
std::optional<TokenSet> load_google_token(const platform::AppHandle& app);
// The same, except that a secret store unable to give the file's key (a locked
// keyring) is an error, not a missing connection.
Result<std::optional<TokenSet>> read_google_token(const platform::AppHandle& app);
// Protects the payload and replaces the token file atomically.
Status save_google_token(const platform::AppHandle& app, const TokenSet& t);

// The protected form: AES-256-GCM under a per-user key from the secret store.
Result<std::string> protect_token_payload(platform::SecretStore* secrets, std::string_view payload);
Result<std::string> unprotect_token_payload(platform::SecretStore* secrets, std::string_view content);
bool is_protected_form(std::string_view content);

using FormPairs = std::vector<std::pair<std::string, std::string>>;

// Failure of a token request. `status` is the HTTP status when the endpoint
// answered with a failed status, 0 otherwise.
struct TokenRequestFailure {
  long status = 0;
  std::string message;
  std::string body;
};

// POSTs the form to the token endpoint (a fresh client each time).
Result<TokenSet> google_token_request(const GoogleConfig& config, const FormPairs& pairs,
                                      TokenRequestFailure* failure = nullptr);
// Reads the endpoint's answer; fails with the reader's message.
Result<TokenSet> decode_token_response(std::string_view body, uint64_t now_ms);

// n random bytes from the system, URL-safe base64 without padding. Throws
// when the system's random source fails.
std::string random_urlsafe(size_t n);
std::string pkce_challenge(std::string_view verifier);
std::string google_auth_url(const GoogleConfig& config, std::string_view client_id, std::string_view challenge,
                            std::string_view state, std::string_view redirect_uri);
std::map<std::string, std::string> parse_redirect_query(std::string_view url_or_target);

struct SignInOptions {
  std::chrono::milliseconds limit = std::chrono::seconds(180);
  // How long one connection to the listener may take to send its request line.
  std::chrono::milliseconds read_timeout = std::chrono::seconds(3);
  // Ends the wait for the browser (the app is closing).
  std::stop_token stop;
};

// The whole desktop sign-in; on success the token file holds the new set.
Status google_loopback_sign_in(const platform::AppHandle& app, const SignInOptions& options = {});

// The mobile flow.
std::string ios_redirect_uri(const GoogleConfig& config);
Status google_ios_connect(const platform::AppHandle& app);
Status google_ios_complete(const platform::AppHandle& app, const std::string& callback_url);

inline constexpr const char* kCsrfMessage =
    "The sign-in reply did not match this request, so it was stopped (possible CSRF).";
inline constexpr const char* kNoRefreshToken =
    "Google did not return a refresh token (try removing app access and reconnecting).";

}  // namespace zudoze::google
