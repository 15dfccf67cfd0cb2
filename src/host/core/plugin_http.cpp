/*
 * Carries out the page's HTTP requests in separate steps tied together by numeric ids. A request
 * is first checked and stored, then sent at most once from a job, and its unpacked body is kept
 * under a second id until the page reads or drops it. Both id maps share one mutex in a state
 * object that running jobs also hold, so a job can finish after the owning object is gone.
 * Cancelling only sets a flag, which the transfer notices through curl's progress callback.
 */
#include "host/core/plugin_http.h"

#include <curl/curl.h>

#include <atomic>
#include <map>
#include <mutex>

#include "common/base64.h"
#include "common/curl_client.h"
#include "common/http_status.h"
#include "host/core/plugin_scope.h"

namespace zudoze::host {

namespace {

// A response larger than this is refused rather than held in memory, whatever
// the page allows: the page's own fetches (pictures) want 20 MiB at most, and
// a small compressed answer can unpack to any size.
constexpr size_t kMaxBody = 64u * 1024 * 1024;

// Filled in before it enters the map. After that only the two atomics change, so the transfer
// thread reads the other fields without taking the mutex.
struct Request {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  long connect_timeout_ms = 0;
  std::optional<long> max_redirections;
  size_t max_body = kMaxBody;  // unpacked bytes, counted as they arrive
  std::atomic<bool> cancelled{false};
  // Claimed by an atomic exchange, so a second send of the same id is refused while the first
  // still runs.
  std::atomic<bool> sent{false};
};

struct Response {
  long status = 0;
  std::string status_text;
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The user pointer of the curl callbacks. It owns nothing: perform keeps it on the stack beside
// the response being filled.
struct Transfer {
  Response* resp;
  Request* req;
  const CurlEasy* easy;
};

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

// Called by curl for each header line. Returning the full byte count means success; any other
// count would abort the transfer.
size_t on_header(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * n);
  if (line.starts_with("HTTP/")) {
    // A new status line: an interim (100) or redirected response came
    // before; only the last response's headers are the answer's.
    t->resp->headers.clear();
    auto sp1 = line.find(' ');
    // The reason phrase follows the second space: "HTTP/1.1 404 Not Found" gives "Not Found".
    // HTTP/2 sends no phrase, so the text stays empty and perform fills in the standard one.
    auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    t->resp->status_text = sp2 == std::string::npos ? "" : trim(line.substr(sp2 + 1));
    return size * n;
  }
  auto colon = line.find(':');
  // The blank line closing the headers has no colon and is passed over. Repeated names stay
  // separate entries in order of arrival, so several Set-Cookie lines all survive.
  if (colon != std::string::npos && colon > 0) {
    std::string name = line.substr(0, colon);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t->resp->headers.emplace_back(name, trim(line.substr(colon + 1)));
  }
  return size * n;
}

// A nonzero result makes curl abort. Two sources can ask for that: the page through the request's
// flag, and the app's shutdown through the job's stop token.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  return t->req->cancelled.load() || t->easy->stop().stop_requested() ? 1 : 0;
}

Result<Response> perform(Request& req) {
  CurlEasy easy;
  if (!easy) return err("could not start an HTTP request");
  CURL* h = easy.get();
  Response resp;
  Transfer t{&resp, &req, &easy};
  CurlOptions o;
  o.url = req.url;
  o.headers = req.headers;
  // The scope admits http and https only; a redirect must not lead the
  // request anywhere else (file:, ftp:, ...).
  o.redirect_protocols = "http,https";
  o.max_redirects = req.max_redirections.value_or(10);
  o.connect_timeout_ms = req.connect_timeout_ms;
  easy.apply(o);
  // The usual methods through curl's own options, so redirects treat them
  // as browsers do (a POST answered with 303 goes on as a GET).
  if (req.method == "GET")
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  else if (req.method == "HEAD")
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  else if (req.method == "POST")
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  else
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  // A body goes with any method but GET and HEAD, which carry none.
  if ((req.body && req.method != "GET" && req.method != "HEAD") || req.method == "POST") {
    static const char kEmpty[] = "";
    // curl keeps this pointer without copying, so the body must stay unchanged until the transfer
    // ends. The option also implies POST, but for PUT and the like the custom method set above
    // still names the request. A POST without a body sends length zero.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body ? req.body->data() : kEmpty);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body ? req.body->size() : 0));
  }
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  // Progress calls are off by default; without this line on_progress would never run and
  // cancelling would have no effect on a running transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  // curl hands over the body unpacked: the cap counts what would be held.
  CurlBody body{&resp.body, req.max_body};
  CURLcode rc = easy.perform_into(body);
  char* eff = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &eff);
  // The address after any redirects. curl owns the text, so it is copied before the handle goes
  // away.
  resp.url = eff ? eff : req.url;
  resp.status = easy.status();
  // The specific causes are tested before rc, because an aborted transfer also leaves a curl error
  // there and the page would get the general text instead. A cancel that arrives just as the
  // transfer completes still counts as cancelled.
  if (req.cancelled.load()) return err("Request cancelled");
  if (body.too_large)
    return err("the response to " + req.url + " is larger than " + std::to_string(req.max_body) + " bytes");
  if (rc != CURLE_OK) return err("error sending request for url (" + req.url + "): " + easy.error_text(rc));
  if (resp.status_text.empty()) resp.status_text = http_reason_phrase(resp.status);
  return resp;
}

Json headers_json(const std::vector<std::pair<std::string, std::string>>& headers) {
  Json out = Json::array();
  for (const auto& [k, v] : headers) out.push_back(Json::array({k, v}));
  return out;
}

}  // namespace

// Everything here is guarded by mu. Requests and bodies draw ids from the same counter, so an id
// handed out for one is never valid for the other.
struct HttpRequests::State {
  std::mutex mu;
  uint64_t next_rid = 1;
  std::map<uint64_t, std::shared_ptr<Request>> requests;
  std::map<uint64_t, std::shared_ptr<std::string>> bodies;
};

HttpRequests::HttpRequests() : state_(std::make_shared<State>()) {}

// Raises the flags without waiting for the jobs. Each job holds its own references to the state
// and its request, so neither disappears under it.
HttpRequests::~HttpRequests() {
  std::lock_guard lock(state_->mu);
  for (auto& [rid, r] : state_->requests) r->cancelled = true;
}

namespace {

bool read_rid(commands::Call& c, uint64_t& rid) {
  const auto& a = c.args();
  if (!a.is_object() || !a.contains("rid") || !a["rid"].is_number_unsigned()) {
    // Positive integers parse as unsigned; anything else is not an id.
    if (a.is_object() && a.contains("rid") && a["rid"].is_number_integer() && a["rid"].get<int64_t>() >= 0) {
      rid = a["rid"].get<uint64_t>();
      return true;
    }
    // Turns "plugin:http|fetch_send" into "fetch_send". Without a bar, rfind gives npos, and npos
    // + 1 wraps to 0, which keeps the whole name.
    std::string cmd = c.name().substr(c.name().rfind('|') + 1);
    c.fail("invalid args `rid` for command `" + cmd + "`: command " + cmd + " missing required key rid");
    return false;
  }
  rid = a["rid"].get<uint64_t>();
  return true;
}

std::string invalid_rid(uint64_t rid) { return "resource id " + std::to_string(rid) + " is invalid"; }

}  // namespace

void HttpRequests::fetch(commands::Call&& c, const std::vector<const CommandScope*>& scopes) {
  const auto& a = c.args();
  const nlohmann::json cfg = a.is_object() ? a.value("clientConfig", nlohmann::json()) : nlohmann::json();
  if (!cfg.is_object() || !cfg.contains("url") || !cfg["url"].is_string())
    return c.fail("invalid args `clientConfig` for command `fetch`: a url is required");
  auto req = std::make_shared<Request>();
  req->url = cfg["url"].get<std::string>();
  if (auto s = check_url_scope(scopes, req->url); !s) return c.fail(s.error());
  if (cfg.contains("method") && cfg["method"].is_string()) {
    req->method = cfg["method"].get<std::string>();
    // perform compares against upper-case names, so "post" has to become "POST" here to get curl's
    // own POST handling.
    for (auto& ch : req->method) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    for (char ch : req->method)
      if (!std::isalpha(static_cast<unsigned char>(ch)) && ch != '-' && ch != '_')
        return c.fail("invalid HTTP method " + cfg["method"].get<std::string>());
    // An empty method passes the character loop untouched and falls back to the default.
    if (req->method.empty()) req->method = "GET";
  }
  // The conditional yields a temporary whose life this reference extends. Without headers it is
  // null, and neither branch below runs.
  const auto& h = cfg.contains("headers") ? cfg["headers"] : nlohmann::json();
  auto add_header = [&](const nlohmann::json& k, const nlohmann::json& v) -> bool {
    if (!k.is_string() || !v.is_string()) return false;
    std::string ks = k.get<std::string>(), vs = v.get<std::string>();
    // A line break would let the page smuggle further headers in.
    if (ks.empty() || ks.find_first_of("\r\n:") != std::string::npos || vs.find_first_of("\r\n") != std::string::npos)
      return false;
    req->headers.emplace_back(ks, vs);
    return true;
  };
  if (h.is_array()) {
    for (const auto& pair : h)
      if (!pair.is_array() || pair.size() != 2 || !add_header(pair[0], pair[1]))
        return c.fail("invalid header in the request to " + req->url);
  } else if (h.is_object()) {
    for (const auto& [k, v] : h.items())
      if (!add_header(nlohmann::json(k), v)) return c.fail("invalid header in the request to " + req->url);
  }
  if (cfg.contains("data") && !cfg["data"].is_null()) {
    const auto& d = cfg["data"];
    if (d.is_string()) {
      auto bytes = base64_decode(d.get<std::string>());
      if (!bytes) return c.fail("invalid request body: " + bytes.error());
      req->body = std::move(bytes).value();
    } else if (d.is_array()) {
      std::string bytes;
      for (const auto& b : d) {
        // The integer test comes first, so get is not reached for text or null. 200 is accepted
        // and stored as one byte; 256 and -1 fail the whole request.
        if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255)
          return c.fail("invalid request body: not a list of bytes");
        bytes.push_back(static_cast<char>(b.get<int>()));
      }
      req->body = std::move(bytes);
    } else {
      return c.fail("invalid request body: expected base64 text or a list of bytes");
    }
  }
  if (cfg.contains("connectTimeout") && cfg["connectTimeout"].is_number())
    req->connect_timeout_ms = static_cast<long>(cfg["connectTimeout"].get<double>());
  // The page's own limit on the body, below the hard cap only.
  if (cfg.contains("maxBodyBytes") && cfg["maxBodyBytes"].is_number() && cfg["maxBodyBytes"].get<double>() >= 0)
    req->max_body = static_cast<size_t>(std::min<double>(kMaxBody, cfg["maxBodyBytes"].get<double>()));
  if (cfg.contains("maxRedirections") && cfg["maxRedirections"].is_number_integer())
    req->max_redirections = static_cast<long>(std::max<int64_t>(0, cfg["maxRedirections"].get<int64_t>()));
  uint64_t rid;
  {
    // The lock covers only the id and the insertion; the reply goes out after it is released, when
    // the id can already be found.
    std::lock_guard lock(state_->mu);
    rid = state_->next_rid++;
    state_->requests.emplace(rid, req);
  }
  c.reply_json(Json(rid));
}

void HttpRequests::fetch_send(commands::Call&& c) {
  uint64_t rid;
  if (!read_rid(c, rid)) return;
  std::shared_ptr<Request> req;
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->requests.find(rid);
    if (it == state_->requests.end()) return c.fail(invalid_rid(rid));
    req = it->second;
    if (req->sent.exchange(true)) return c.fail(invalid_rid(rid));
  }
  // A job of the app's Env: closing the app ends the transfer (the progress
  // function sees the job's stop token).
  Env& env = c.app().env();
  // Shared because both the job and the failure path at the end need the call. The Env reference
  // is taken beforehand, since c is moved from here.
  auto call = std::make_shared<commands::Call>(std::move(c));
  // The job captures the state rather than this, so it does not depend on the HttpRequests object
  // still existing.
  auto started = env.start_job("http request", [state = state_, req, rid, call](std::stop_token) {
    // A request cancelled before its job starts fails here without touching the network.
    auto r = req->cancelled.load() ? Result<Response>(err("Request cancelled")) : perform(*req);
    uint64_t body_rid = 0;
    {
      // One lock covers both maps: the request id ends as the body id begins. If the only fetch so
      // far got id 1, its body gets 2. A failed transfer stores no body, and the reply is made
      // after unlocking.
      std::lock_guard lock(state->mu);
      state->requests.erase(rid);
      if (r) {
        body_rid = state->next_rid++;
        state->bodies.emplace(body_rid, std::make_shared<std::string>(std::move(r->body)));
      }
    }
    if (!r) return call->fail(r.error());
    Json out;
    out["status"] = r->status;
    out["statusText"] = r->status_text;
    out["url"] = r->url;
    out["headers"] = headers_json(r->headers);
    out["rid"] = body_rid;
    call->reply_json(out);
  });
  if (!started) call->fail(started.error());
}

void HttpRequests::fetch_read_body(commands::Call&& c) {
  uint64_t rid;
  if (!read_rid(c, rid)) return;
  std::shared_ptr<std::string> body;
  {
    std::lock_guard lock(state_->mu);
    auto it = state_->bodies.find(rid);
    if (it == state_->bodies.end()) return c.fail(invalid_rid(rid));
    // Taken out under the lock, then encoded outside it so that a large body does not hold up
    // other requests. A second read of the same id fails as invalid.
    body = std::move(it->second);
    state_->bodies.erase(it);
  }
  Json out;
  out["data"] = base64_encode(*body);
  out["done"] = true;
  c.reply_json(out);
}

void HttpRequests::fetch_cancel(commands::Call&& c) {
  uint64_t rid;
  if (!read_rid(c, rid)) return;
  std::lock_guard lock(state_->mu);
  auto it = state_->requests.find(rid);
  if (it == state_->requests.end()) return c.fail(invalid_rid(rid));
  // The waiting fetch_send call gives the "Request cancelled" answer, not this one. Once its
  // transfer has finished the id is gone and cancelling fails.
  it->second->cancelled = true;
  c.reply_null();
}

void HttpRequests::fetch_cancel_body(commands::Call&& c) {
  uint64_t rid;
  if (!read_rid(c, rid)) return;
  std::lock_guard lock(state_->mu);
  // A zero count means the body was already read or dropped, or the id never named one.
  if (state_->bodies.erase(rid) == 0) return c.fail(invalid_rid(rid));
  c.reply_null();
}

}  // namespace zudoze::host
