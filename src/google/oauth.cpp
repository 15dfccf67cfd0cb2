/*
 * Obtains Google OAuth tokens through a browser sign-in and keeps them encrypted on disk. Both
 * sign-in flows make a random verifier and state, send the browser to the authorization URL, check
 * the state that comes back and exchange the code for tokens with one form POST. The desktop flow
 * waits for the redirect on a loopback socket within a single call; the mobile flow is split into
 * two calls that share a mutex-guarded pending attempt. The resulting tokens are written as JSON
 * sealed with AES-GCM, under a key that lives in the platform's secret store and not beside the
 * file.
 */
#include "google/oauth.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "common/base64.h"
#include "common/fs.h"
#include "crypto/crypto.h"
#include "google/http_client.h"

namespace zudoze::google {
namespace {

// Marks file content as sealed; whatever lacks it is read as plain JSON. Changing this text would
// make existing files look like broken JSON, and their tokens would count as absent.
constexpr std::string_view kProtectedPrefix = "zudoze-protected:1:";
constexpr size_t kLineCap = 8192;

// A clock set before 1970 counts as 0. Cast directly, -1 would become the largest 64-bit value,
// and adding a token lifetime to it would wrap around to a small number.
uint64_t now_ms() {
  auto ms = now_unix_ms();
  return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// The error page shows text taken from the redirect's query, so characters with a meaning in HTML
// must become entities before they reach the browser. Both quote characters are covered too, which
// makes the result fit for attribute values.
std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string http_page(std::string_view page) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(page.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(page);
}

const std::string kSuccessPage =
    "<!doctype html><meta charset=utf-8><title>Zudoze</title><body "
    "style='font-family:sans-serif;text-align:center;padding-top:3em'><h2>\xE2\x9C\x93 Connected to "
    "Zudoze</h2><p>You can close this tab and return to the app.</p>";

std::string error_page(std::string_view message) {
  return "<!doctype html><meta charset=utf-8><body><p>" + html_escape(message) + "</p>";
}

void write_reply(int fd, const std::string& reply) {
  size_t off = 0;
  while (off < reply.size()) {
    // An interrupted call has sent nothing and is simply repeated. Any other failure is dropped
    // without report, because the outcome of the sign-in does not depend on whether the browser
    // showed the page.
    ssize_t n = ::send(fd, reply.data() + off, reply.size() - off, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing to do
    off += static_cast<size_t>(n);
  }
}

// Reads the first line of a request, with a cap on its length and a time
// limit, so a connection that sends nothing (or endlessly) cannot hold the
// attempt. Nothing on failure.
std::optional<std::string> read_request_line(Env& env, int fd, std::chrono::steady_clock::time_point until) {
  std::string line;
  char buf[1024];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - env.steady_now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    // Waiting in poll() is what enforces the time limit, since the accepted socket itself blocks.
    // A result of 0 means that time ran out and is treated like an error: the caller gets nothing
    // and goes on to the next connection.
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // peer closed: what arrived is the line
    line.append(buf, static_cast<size_t>(n));
    // Only the request line matters, so the headers after the first line break are cut off and
    // never parsed. A request line may also arrive split over several reads, which is why the
    // search runs over all that was collected.
    if (auto nl = line.find('\n'); nl != std::string::npos) {
      line.resize(nl + 1);
      break;
    }
    if (line.size() >= kLineCap) return std::nullopt;
  }
  // The UTF-8 test comes last because a character may be split between two reads; testing each
  // piece alone would refuse valid lines.
  if (line.size() > kLineCap || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

std::string json_type_name(const Json& j) { return describe_json_value(j); }

}  // namespace

// ---- token file ----

std::string encode_token_set(const TokenSet& t) {
  // The keys written here are the ones decode_token_set() requires, so a renamed key makes every
  // stored file unreadable unless both change together.
  Json j = Json::object();
  j["refreshToken"] = t.refreshToken;
  j["accessToken"] = t.accessToken;
  j["expiresAtMs"] = t.expiresAtMs;
  return dump_json(j);
}

// All or nothing: each of the three fields must be present with its exact type, or there is no
// token set. An expiry that is negative, fractional or a string is refused, so callers never see a
// partly filled set.
std::optional<TokenSet> decode_token_set(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& o = *parsed;
  auto r = o.find("refreshToken");
  auto a = o.find("accessToken");
  auto e = o.find("expiresAtMs");
  if (r == o.end() || a == o.end() || e == o.end()) return std::nullopt;
  if (!r->is_string() || !a->is_string() || !e->is_number_unsigned()) return std::nullopt;
  return TokenSet{r->get<std::string>(), a->get<std::string>(), e->get<uint64_t>()};
}

// Creates the data folder when it is missing, and does so for reads as well as for writes. An
// existing folder is not an error; one that cannot be created is, with the system's text.
Result<std::filesystem::path> google_token_path(const platform::AppHandle& app) {
  if (app.data_dir.empty()) return err("The application-data folder could not be resolved.");
  std::error_code ec;
  std::filesystem::create_directories(app.data_dir, ec);
  if (ec) return err(os_error_text(ec));
  return app.data_dir / "google-token.json";
}

bool is_protected_form(std::string_view content) {
  return content.substr(0, kProtectedPrefix.size()) == kProtectedPrefix;
}

namespace {

// `store_failed` tells a store that could not answer (a locked keyring) from a
// key that is missing or damaged.
Result<std::string> token_key(platform::SecretStore* secrets, bool create, bool* store_failed = nullptr) {
  // Returns the 32 raw bytes of the key, which the store holds as base64. With `create` false a
  // missing or damaged key is an error; with `create` true either one is replaced by a new key.
  if (!secrets) return err("No protected storage is available for the Google connection.");
  auto stored = secrets->load(kTokenKeyName);
  if (!stored) {
    // A store that fails to answer must never lead to a new key, even when creating is allowed:
    // the key already there may be good, and overwriting it would make the token file unreadable
    // for good.
    if (store_failed) *store_failed = true;
    return stored.take_error();
  }
  if (*stored) {
    auto key = base64_decode(**stored);
    if (key && key->size() == 32) return *key;
    // When saving, a damaged key falls through to the creation below. Nothing is lost by that, as
    // a file sealed under the old key could not be opened any more and is about to be rewritten.
    if (!create) return err("The key of the Google connection is damaged.");
  }
  if (!create) return err("The key of the Google connection is missing.");
  auto key = crypto::random_bytes(32);
  if (!key) throw std::runtime_error(key.error());
  // The key is stored before it is handed out. If storing fails the caller gets an error, so no
  // file is ever sealed under a key that would be gone at the next start.
  auto st = secrets->store(kTokenKeyName, base64_encode(*key));
  if (!st) return st.take_error();
  return *key;
}

// The cipher under a 32-byte key as stored.
std::unique_ptr<crypto::Gcm> token_cipher(const std::string& key) {
  // Copies exactly k.size() bytes, so the string must hold at least that many; token_key() returns
  // only 32-byte keys. The local copy is wiped once the cipher has been built from it.
  crypto::Key256 k;
  std::memcpy(k.data(), key.data(), k.size());
  auto gcm = std::make_unique<crypto::Gcm>(k);
  crypto::wipe(k.data(), k.size());
  return gcm;
}

}  // namespace

// Seals the payload into one buffer laid out as nonce, ciphertext, tag, then writes it as base64
// behind the prefix. Creates the key on first use. With a 12-byte nonce and a 16-byte tag, a
// payload of 100 bytes becomes 128 before base64.
Result<std::string> protect_token_payload(platform::SecretStore* secrets, std::string_view payload) {
  auto key = token_key(secrets, true);
  if (!key) return key.take_error();
  // GCM breaks down when a nonce repeats under the same key, and the key stays the same from save
  // to save, so each call draws a fresh one. If the system yields no random bytes this throws
  // instead of returning an error.
  auto nonce = crypto::random_bytes(crypto::Gcm::kNonceSize);
  if (!nonce) throw std::runtime_error(nonce.error());
  std::string out = std::move(*nonce);
  out.resize(crypto::Gcm::kNonceSize + payload.size() + crypto::Gcm::kTagSize);
  auto* p = reinterpret_cast<uint8_t*>(out.data());
  if (!token_cipher(*key)->seal(p, nullptr, 0, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(),
                                p + crypto::Gcm::kNonceSize))
    return err("The Google connection could not be protected.");
  return std::string(kProtectedPrefix) + base64_encode(out);
}

namespace {

// Undoes protect_token_payload(): checks the prefix, decodes, fetches the key without ever
// creating one, and opens the seal. GCM verifies the tag, so a changed byte or another key gives
// an error and not garbled text.
Result<std::string> unprotect_payload(platform::SecretStore* secrets, std::string_view content, bool* store_failed) {
  if (!is_protected_form(content)) return err("not a protected token file");
  std::string_view b64 = content.substr(kProtectedPrefix.size());
  while (!b64.empty() && (b64.back() == '\n' || b64.back() == '\r')) b64.remove_suffix(1);
  auto raw = base64_decode(b64);
  // Anything shorter than nonce plus tag is refused before the sizes are subtracted below, where
  // the unsigned result would wrap to a huge length. The two literals therefore have to agree with
  // kNonceSize and kTagSize. Exactly 28 bytes would be an empty payload.
  if (!raw || raw->size() < 12 + 16) return err("damaged token file");
  auto key = token_key(secrets, false, store_failed);
  if (!key) return key.take_error();
  const auto* p = reinterpret_cast<const uint8_t*>(raw->data());
  std::string plain(raw->size() - crypto::Gcm::kNonceSize - crypto::Gcm::kTagSize, '\0');
  if (!token_cipher(*key)->open(p, nullptr, 0, p + crypto::Gcm::kNonceSize, raw->size() - crypto::Gcm::kNonceSize,
                                reinterpret_cast<uint8_t*>(plain.data())))
    return err("the token file was protected for another user or key");
  return plain;
}

}  // namespace

// For callers that need only the text or the reason: a store that cannot answer is reported like
// any other failure here.
Result<std::string> unprotect_token_payload(platform::SecretStore* secrets, std::string_view content) {
  return unprotect_payload(secrets, content, nullptr);
}

// Folds a store that cannot answer into "no tokens". A caller that must tell a locked keyring from
// a missing sign-in has to use read_google_token().
std::optional<TokenSet> load_google_token(const platform::AppHandle& app) {
  auto t = read_google_token(app);
  return t ? *t : std::nullopt;
}

// Has three outcomes: tokens, no tokens, or an error. The error is kept for a secret store that
// could not answer, where the connection may well exist and a later try can succeed. A missing or
// unreadable file, a bad seal and a lost key all count as not signed in, so the user can connect
// afresh.
Result<std::optional<TokenSet>> read_google_token(const platform::AppHandle& app) {
  auto path = google_token_path(app);
  if (!path) return std::optional<TokenSet>();
  auto content = read_file(*path);
  if (!content) return std::optional<TokenSet>();
  if (is_protected_form(*content)) {
    std::optional<std::string> plain;
    bool store_failed = false;
    // Exceptions end up as "no tokens" too: `plain` stays empty and the test after the block
    // returns an empty result.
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
    try {
      (void)save_google_token(app, *t);
    } catch (const std::exception&) {
    }
  }
  return t;
}

// Sealing happens before the file is touched, so a failure of the key store leaves the previous
// file in place. The atomic write likewise leaves either the old content or the new, not a
// mixture.
Status save_google_token(const platform::AppHandle& app, const TokenSet& t) {
  auto path = google_token_path(app);
  if (!path) return path.take_error();
  auto protected_form = protect_token_payload(app.secrets, encode_token_set(t));
  if (!protected_form) return protected_form.take_error();
  // Created 0600 rather than narrowed afterwards, so no other local user can
  // open it between the two steps.
  return write_file_atomic(*path, *protected_form, 0600);
}

// ---- token request ----

Result<TokenSet> decode_token_response(std::string_view body, uint64_t now) {
  // Takes the current time as a parameter, so the expiry depends on nothing but its arguments.
  // Unknown fields are ignored, while a known field of the wrong type fails the whole answer.
  auto parsed = parse_json_strict(body);
  if (!parsed) return err("bad token response: " + parsed.error());
  const Json& o = *parsed;
  if (!o.is_object()) return err("bad token response: invalid type: " + json_type_name(o) + ", expected struct Resp");
  TokenSet t;
  auto a = o.find("access_token");
  if (a == o.end()) return err("bad token response: missing field `access_token`");
  if (!a->is_string()) return err("bad token response: invalid type: " + json_type_name(*a) + ", expected a string");
  t.accessToken = a->get<std::string>();
  // May be absent or null, in which case refreshToken stays empty. That is no error at this level;
  // the sign-in flows refuse an empty one themselves before saving.
  if (auto r = o.find("refresh_token"); r != o.end() && !r->is_null()) {
    if (!r->is_string()) return err("bad token response: invalid type: " + json_type_name(*r) + ", expected a string");
    t.refreshToken = r->get<std::string>();
  }
  // An answer that names no lifetime is taken to last one hour. The field counts seconds and the
  // result is an absolute time in milliseconds: with `now` at 1,000,000 and 3599 seconds, the
  // token expires at 4,599,000.
  uint64_t expires_ms = 3'600'000;
  if (auto e = o.find("expires_in"); e != o.end() && !e->is_null()) {
    if (!e->is_number_unsigned())
      return err("bad token response: invalid value: " + json_type_name(*e) + ", expected u64");
    expires_ms = e->get<uint64_t>() * 1000;
  }
  t.expiresAtMs = now + expires_ms;
  return t;
}

// Posts the form and turns the answer into tokens whose expiry is counted from the moment the
// answer arrived. `failure` may be null; when given, it is filled only on failure. Its status is
// the HTTP code if the endpoint refused, and 0 if no answer came or a successful one could not be
// decoded.
Result<TokenSet> google_token_request(const GoogleConfig& config, const FormPairs& pairs,
                                      TokenRequestFailure* failure) {
  HttpClient client;
  HttpRequest req;
  req.method = "POST";
  req.url = config.token_endpoint;
  req.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  req.headers.emplace_back("Accept", "application/json");
  req.body = form_encode(pairs);
  auto resp = client.send(req);
  if (!resp) {
    if (failure) *failure = TokenRequestFailure{0, resp.error(), {}};
    return resp.take_error();
  }
  // Redirects are not followed by the client, so a 3xx status lands here as a failure as well. The
  // body goes into the message, because that is where the endpoint explains its refusal.
  if (resp->status < 200 || resp->status > 299) {
    std::string msg = "Google token endpoint returned " + status_text(resp->status) + ": " + resp->body;
    if (failure) *failure = TokenRequestFailure{resp->status, msg, resp->body};
    return err(msg);
  }
  auto t = decode_token_response(resp->body, now_ms());
  if (!t && failure) *failure = TokenRequestFailure{0, t.error(), {}};
  return t;
}

// ---- PKCE, URL, redirect query ----

std::string random_urlsafe(size_t n) {
  // `n` counts random bytes, not characters: 32 bytes give 43 characters and 16 give 22. The
  // URL-safe alphabet without padding lets the text stand in a query unescaped. Throws when no
  // random bytes can be had, since a predictable value would defeat its purpose.
  auto bytes = crypto::random_bytes(n);
  if (!bytes) throw std::runtime_error(bytes.error());
  return base64url_encode_nopad(*bytes);
}

// Hashes the verifier's text as it will later be sent, not the random bytes behind it. The server
// repeats this calculation during the exchange, so both sides must start from the same characters.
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
  // The "?" is added unconditionally, so the configured endpoint must not bring a query of its
  // own.
  return config.auth_endpoint + "?" + q;
}

// Accepts a full URL or just a request target, since it looks only at what follows the first "?".
// Without one the map is empty. "/?code=4%2FAb&state=x" gives code "4/Ab" and state "x". When a
// name occurs twice, the later value replaces the earlier.
std::map<std::string, std::string> parse_redirect_query(std::string_view url) {
  std::map<std::string, std::string> out;
  auto qm = url.find('?');
  if (qm == std::string_view::npos) return out;
  std::string_view query = url.substr(qm + 1);
  // A second "?" ends the query, and what follows it is dropped.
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
    // A piece without "=" becomes a name with an empty value: for both cuts npos means "up to the
    // end". Names are taken as they stand; only values are decoded.
    std::string name(piece.substr(0, eq));
    std::string_view raw = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    std::string decoded;
    for (size_t i = 0; i < raw.size(); ++i) {
      // An escape counts only when two hex digits follow; otherwise the percent sign is kept
      // literally. "%2F" becomes 2 * 16 + 15 = 47, a slash, while "%2" at the end or "%zz" passes
      // through unchanged.
      if (raw[i] == '%' && i + 2 < raw.size() && hex(raw[i + 1]) >= 0 && hex(raw[i + 2]) >= 0) {
        decoded += static_cast<char>(hex(raw[i + 1]) * 16 + hex(raw[i + 2]));
        i += 2;
      } else {
        decoded += raw[i];
      }
    }
    // Escapes can spell bytes that are not valid UTF-8. Such a value is kept in its undecoded
    // form, so that what callers put into messages and pages stays valid text.
    out[name] = is_valid_utf8(decoded) ? decoded : std::string(raw);
  }
  return out;
}

// ---- desktop sign-in ----

Status google_loopback_sign_in(const platform::AppHandle& app, const SignInOptions& options) {
  // Configuration, verifier and state are fixed here for the whole attempt, so a settings change
  // while the browser is open cannot make the exchange differ from the URL that was opened.
  const GoogleConfig config = GoogleConfig::from(app.settings);
  const std::string verifier = random_urlsafe(32);
  const std::string challenge = pkce_challenge(verifier);
  const std::string state = random_urlsafe(16);

  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return err(last_os_error());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Bound to the loopback address alone, so other machines cannot reach the listener.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return err(last_os_error());
  if (::listen(listener.get(), 16) != 0) return err(last_os_error());
  socklen_t alen = sizeof addr;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &alen) != 0) return err(last_os_error());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  const std::string url = google_auth_url(config, config.client_id, challenge, state, redirect_uri);

  if (!app.launcher) return err("No browser is available to open the Google sign-in page.");
  if (auto st = app.launcher->open_uri(url); !st) return st;
  if (::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK) != 0) return err(last_os_error());

  Env& env = app.env();
  // The limit starts to run only after the browser was launched, and it uses the steady clock, so
  // setting the system time neither shortens nor extends it.
  const auto deadline = env.steady_now() + options.limit;
  std::string code;
  for (;;) {
    const auto now = env.steady_now();
    if (now > deadline) return err("Timed out waiting for Google sign-in.");
    // The accept below wakes at least every 150 ms, so a stop is seen soon.
    if (options.stop.stop_requested()) return err("Google sign-in was stopped: the app is closing.");
    UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      // These errors mean that no connection is ready, or that one vanished before it was
      // accepted. The attempt goes on after a short wait; any other error concerns the listener
      // itself and ends it.
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        pollfd p{listener.get(), POLLIN, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        ::poll(&p, 1, static_cast<int>(std::max<long long>(1, std::min<long long>(150, left + 1))));
        continue;
      }
      return err(last_os_error());
    }
    auto line = read_request_line(env, conn.get(), std::min(deadline, env.steady_now() + options.read_timeout));
    if (!line) continue;
    // "GET /?code=..&state=.. HTTP/1.1": the target is the second field.
    std::vector<std::string_view> fields;
    std::string_view rest = *line;
    while (!rest.empty()) {
      size_t b = rest.find_first_not_of(" \t\r\n");
      if (b == std::string_view::npos) break;
      rest.remove_prefix(b);
      size_t e = rest.find_first_of(" \t\r\n");
      fields.push_back(rest.substr(0, e));
      rest = e == std::string_view::npos ? std::string_view() : rest.substr(e);
    }
    // Requests that cannot be the redirect are skipped without a reply: a line with fewer than two
    // fields, then a target without a query. The wait for the real one continues.
    if (fields.size() < 2) continue;
    auto query = parse_redirect_query(fields[1]);
    if (query.empty()) continue;
    // Nothing of a redirect is believed before its state proves that it
    // answers this attempt: not a code, and not an error either.
    auto st = query.find("state");
    if (st == query.end()) continue;
    if (st->second != state) {
      // The page is sent before returning, while the connection is still open, so the user sees
      // the reason in the browser as well as in the app.
      write_reply(conn.get(), http_page(error_page(kCsrfMessage)));
      return err(kCsrfMessage);
    }
    if (auto e = query.find("error"); e != query.end()) {
      std::string message = "Google login was cancelled or failed: " + e->second;
      write_reply(conn.get(), http_page(error_page(message)));
      return err(message);
    }
    // A request with the right state but neither error nor code leaves the loop running. Hence
    // `code` has been taken from a redirect with a matching state whenever the exchange below is
    // reached.
    if (auto c = query.find("code"); c != query.end()) {
      write_reply(conn.get(), http_page(kSuccessPage));
      code = c->second;
      break;
    }
  }
  listener.reset();  // the attempt no longer listens while the code is exchanged

  auto tokens = google_token_request(config, {{"grant_type", "authorization_code"},
                                              {"code", code},
                                              {"redirect_uri", redirect_uri},
                                              {"client_id", config.client_id},
                                              {"client_secret", config.client_secret},
                                              {"code_verifier", verifier}});
  if (!tokens) return tokens.take_error();
  if (tokens->refreshToken.empty()) return err(kNoRefreshToken);
  return save_google_token(app, *tokens);
}

// ---- mobile sign-in ----

namespace {

struct PendingAuth {
  std::string verifier;
  std::string state;
};

std::mutex g_auth_mutex;
// Empty means that no sign-in is in progress. Connect fills it and complete empties it, possibly
// on different threads, so it may be touched only with the mutex held.
std::optional<PendingAuth> g_auth_state;

}  // namespace

// Used for both the sign-in URL and the token request, which must name the same address. Splitting
// "a.b.c" collects a, b, c, and walking the labels backwards joins them to "c.b.a".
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

// Returns as soon as the browser has been asked to open; success says nothing about the sign-in
// itself. The outcome arrives later through google_ios_complete().
Status google_ios_connect(const platform::AppHandle& app) {
  const GoogleConfig config = GoogleConfig::from(app.settings);
  const std::string verifier = random_urlsafe(32);
  const std::string challenge = pkce_challenge(verifier);
  const std::string state = random_urlsafe(16);
  const std::string url = google_auth_url(config, config.ios_client_id, challenge, state, ios_redirect_uri(config));
  {
    std::lock_guard lock(g_auth_mutex);
    g_auth_state = PendingAuth{verifier, state};
  }
  if (!app.launcher) return err("No browser is available to open the Google sign-in page.");
  return app.launcher->open_uri(url);
}

// Takes the URL with which the browser returned to the app. Redirects lacking a code or a state
// are refused before the pending attempt is touched, so a proper one can still complete it.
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
    // The lock covers only the swap. The token request below may take up to the HTTP time-out, and
    // holding the lock for that long would block a new connect.
    std::lock_guard lock(g_auth_mutex);
    pending.swap(g_auth_state);
  }
  if (!pending) return err("No Google sign-in is in progress");
  if (st->second != pending->state) return err(kCsrfMessage);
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
