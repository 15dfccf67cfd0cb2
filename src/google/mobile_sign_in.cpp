// The mobile sign-in: the browser returns to the app's own scheme, and the
// pending attempt's verifier and state wait here until it does.
#include <mutex>

#include "google/oauth.h"

namespace zudoze::google {

namespace {

// What the completing call needs from the starting one: the verifier goes into the token request,
// the state is compared with that of the redirect.
struct PendingAuth {
  std::string verifier;
  std::string state;
};

std::mutex g_auth_mutex;
// Holds one attempt at most, guarded by the mutex above. A second connect replaces the first,
// whose late redirect then fails the state comparison. It lives in memory only, so it does not
// outlast the process.
std::optional<PendingAuth> g_auth_state;

}  // namespace

// Builds the app's scheme by reversing the dot-separated labels of the client id:
// "12-ab.apps.example" gives "example.apps.12-ab:/oauth2redirect". An id without a dot is its own
// single label.
std::string ios_redirect_uri(const GoogleConfig& config) {
  std::vector<std::string_view> labels;
  std::string_view id = config.ios_client_id;
  while (true) {
    auto dot = id.find('.');
    labels.push_back(id.substr(0, dot));
    if (dot == std::string_view::npos) break;
    id.remove_prefix(dot + 1);
  }
  std::string out;
  for (auto it = labels.rbegin(); it != labels.rend(); ++it) {
    if (!out.empty()) out += '.';
    out += *it;
  }
  return out + ":/oauth2redirect";
}

Status google_ios_connect(const platform::AppHandle& app) {
  const GoogleConfig config = GoogleConfig::from(app.settings);
  const std::string verifier = random_urlsafe(32);
  const std::string challenge = pkce_challenge(verifier);
  const std::string state = random_urlsafe(16);
  const std::string url = google_auth_url(config, config.ios_client_id, challenge, state, ios_redirect_uri(config));
  {
    // Stored before the browser opens, so that even an immediate redirect finds its attempt.
    std::lock_guard lock(g_auth_mutex);
    g_auth_state = PendingAuth{verifier, state};
  }
  if (!app.launcher) return err("No browser is available to open the Google sign-in page.");
  return app.launcher->open_uri(url);
}

Status google_ios_complete(const platform::AppHandle& app, const std::string& callback_url) {
  const GoogleConfig config = GoogleConfig::from(app.settings);
  auto query = parse_redirect_query(callback_url);
  if (auto e = query.find("error"); e != query.end()) return err("Google login was cancelled or failed: " + e->second);
  auto code = query.find("code");
  if (code == query.end()) return err("No authorization code in the redirect");
  auto st = query.find("state");
  if (st == query.end()) return err("No state in the redirect");
  std::optional<PendingAuth> pending;
  {
    std::lock_guard lock(g_auth_mutex);
    // The swap takes the attempt out of the slot under the lock, so two redirects cannot both use
    // it. A state mismatch below uses it up as well, and the user has to start again.
    pending.swap(g_auth_state);
  }
  if (!pending) return err("No Google sign-in is in progress");
  if (st->second != pending->state) return err(kCsrfMessage);
  // Carries no client secret; the verifier is what ties this request to the sign-in that was
  // started.
  auto tokens = google_token_request(config, {{"grant_type", "authorization_code"},
                                              {"code", code->second},
                                              {"redirect_uri", ios_redirect_uri(config)},
                                              {"client_id", config.ios_client_id},
                                              {"code_verifier", pending->verifier}});
  if (!tokens) return tokens.take_error();
  if (tokens->refreshToken.empty()) return err(kNoRefreshToken);
  return save_google_token(app, *tokens);
}

}  // namespace zudoze::google
