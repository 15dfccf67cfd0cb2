// The desktop sign-in: a listener on 127.0.0.1 that takes the browser's
// redirect, proven by its state, and answers it with a short page.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/fs.h"
#include "google/oauth.h"

namespace zudoze::google {
namespace {

// Longest request line accepted, with its line break counted: 8192 bytes pass and 8193 do not. One
// read can carry a line past this before it is measured, so the reader below tests the cap twice.
constexpr size_t kLineCap = 8192;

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

// Content-Length has to count bytes, not characters, and page.size() does: the check mark of the
// success page adds three. A smaller figure would make the browser cut the page short.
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

// Repeats because send() may take only part of the reply. MSG_NOSIGNAL turns a write to a closed
// connection into an error return; without it the process would get SIGPIPE, whose default action
// ends it.
void write_reply(int fd, const std::string& reply) {
  size_t off = 0;
  while (off < reply.size()) {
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
    // The time left is computed anew on each pass, so a peer that trickles single bytes gets no
    // extension. The cast drops fractions: with under a millisecond left the count is 0 and the
    // read gives up.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - env.steady_now());
    if (left.count() <= 0) return std::nullopt;
    pollfd p{fd, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left.count()));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // peer closed: what arrived is the line
    line.append(buf, static_cast<size_t>(n));
    if (auto nl = line.find('\n'); nl != std::string::npos) {
      line.resize(nl + 1);
      break;
    }
    if (line.size() >= kLineCap) return std::nullopt;
  }
  // Catches a line whose break arrived in the read that crossed the cap. With 8000 bytes held, a
  // further 1024 may bring the break at byte 8500; the loop then leaves through `break`, past its
  // own length test.
  if (line.size() > kLineCap || !is_valid_utf8(line)) return std::nullopt;
  return line;
}

}  // namespace

// Runs a whole attempt on the calling thread: listen, open the browser, wait for the redirect,
// exchange the code, save the tokens. It blocks until one of these fails, the limit passes, a stop
// is requested or the tokens are stored.
Status google_loopback_sign_in(const platform::AppHandle& app, const SignInOptions& options) {
  const GoogleConfig config = GoogleConfig::from(app.settings);
  const std::string verifier = random_urlsafe(32);
  const std::string challenge = pkce_challenge(verifier);
  const std::string state = random_urlsafe(16);

  UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return err(last_os_error());
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return err(last_os_error());
  if (::listen(listener.get(), 16) != 0) return err(last_os_error());
  socklen_t alen = sizeof addr;
  // Binding to port 0 lets the kernel pick a free port, so the real number has to be read back
  // before the redirect address can be built. The socket listens already, so a quick redirect
  // waits in its queue.
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&addr), &alen) != 0) return err(last_os_error());
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  const std::string url = google_auth_url(config, config.client_id, challenge, state, redirect_uri);

  if (!app.launcher) return err("No browser is available to open the Google sign-in page.");
  if (auto st = app.launcher->open_uri(url); !st) return st;
  // Without O_NONBLOCK the accept in the loop would sleep until a connection came, and neither the
  // deadline nor a stop request would be noticed meanwhile.
  if (::fcntl(listener.get(), F_SETFL, ::fcntl(listener.get(), F_GETFL) | O_NONBLOCK) != 0) return err(last_os_error());

  Env& env = app.env();
  const auto deadline = env.steady_now() + options.limit;
  std::string code;
  for (;;) {
    const auto now = env.steady_now();
    if (now > deadline) return err("Timed out waiting for Google sign-in.");
    // The accept below wakes at least every 150 ms, so a stop is seen soon.
    if (options.stop.stop_requested()) return err("Google sign-in was stopped: the app is closing.");
    UniqueFd conn(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (conn.get() < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) {
        pollfd p{listener.get(), POLLIN, 0};
        // The wait is rounded up by one millisecond and kept within 1 to 150. With 40.6 ms left
        // the cast gives 40 and the poll gets 41, which ends just past the deadline rather than
        // spinning in front of it.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        ::poll(&p, 1, static_cast<int>(std::max<long long>(1, std::min<long long>(150, left + 1))));
        continue;
      }
      return err(last_os_error());
    }
    // Connections are served one at a time, so each gets its own short limit, never beyond the
    // deadline of the attempt. One that stays silent is dropped, and the next in the queue gets
    // its turn.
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
    if (fields.size() < 2) continue;
    auto query = parse_redirect_query(fields[1]);
    if (query.empty()) continue;
    // Nothing of a redirect is believed before its state proves that it
    // answers this attempt: not a code, and not an error either.
    auto st = query.find("state");
    if (st == query.end()) continue;
    // A wrong state ends the attempt, while a request with no state at all, such as one for an
    // icon, is merely passed over above.
    if (st->second != state) {
      write_reply(conn.get(), http_page(error_page(kCsrfMessage)));
      return err(kCsrfMessage);
    }
    if (auto e = query.find("error"); e != query.end()) {
      std::string message = "Google login was cancelled or failed: " + e->second;
      write_reply(conn.get(), http_page(error_page(message)));
      return err(message);
    }
    if (auto c = query.find("code"); c != query.end()) {
      write_reply(conn.get(), http_page(kSuccessPage));
      code = c->second;
      break;
    }
  }
  listener.reset();  // the attempt no longer listens while the code is exchanged

  // The redirect address must be the very text sent in the sign-in URL, port included, since the
  // token endpoint compares the two. The verifier leaves the process here for the first time;
  // until now only its hash was sent.
  auto tokens = google_token_request(config, {{"grant_type", "authorization_code"},
                                              {"code", code},
                                              {"redirect_uri", redirect_uri},
                                              {"client_id", config.client_id},
                                              {"client_secret", config.client_secret},
                                              {"code_verifier", verifier}});
  if (!tokens) return tokens.take_error();
  // Checked before saving, so an answer without a refresh token leaves an already stored
  // connection as it was.
  if (tokens->refreshToken.empty()) return err(kNoRefreshToken);
  return save_google_token(app, *tokens);
}

}  // namespace zudoze::google
