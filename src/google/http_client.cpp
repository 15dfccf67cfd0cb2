#include "google/http_client.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>

#include "common/curl_client.h"
#include "common/http_status.h"

namespace zudoze::google {
namespace {

// How much of a streamed answer waits for its reader before the transfer
// pauses.
constexpr size_t kStreamBuffer = 1 << 20;

struct Upload {
  BodySource* source = nullptr;
  std::string error;
};

size_t read_source(char* buf, size_t size, size_t n, void* user) {
  auto* up = static_cast<Upload*>(user);
  auto got = up->source->read(buf, size * n);
  if (!got) {
    up->error = got.error();
    return CURL_READFUNC_ABORT;
  }
  return *got;
}

// curl rewinds a body it must send again (a reused connection that closed).
int seek_source(void* user, curl_off_t offset, int origin) {
  if (offset != 0 || origin != SEEK_SET) return CURL_SEEKFUNC_CANTSEEK;
  auto* up = static_cast<Upload*>(user);
  auto st = up->source->rewind();
  if (!st) {
    up->error = st.error();
    return CURL_SEEKFUNC_FAIL;
  }
  return CURL_SEEKFUNC_OK;
}

std::string transport_error(CURLcode rc, const char* errbuf, const Upload& up) {
  std::string text = "error sending request: ";
  // A body that could not be read says why, not merely that it stopped.
  if (!up.error.empty()) return text + up.error;
  text += curl_easy_strerror(rc);
  if (errbuf[0]) text += std::string(" (") + errbuf + ")";
  return text;
}

// Sets `easy` up for `req`, everything but where the answer goes. A
// streamed transfer (a body source, or an answer read in pieces) may carry
// several GiB, which no fixed time-out fits: it fails only when nothing
// moves for the length of the time-out. Redirects are not followed.
bool make_handle(CurlEasy& easy, const HttpRequest& req, CURLSH* share, std::chrono::milliseconds timeout,
                 bool streamed, Upload& up) {
  if (!easy) return false;
  CURL* h = easy.get();
  CurlOptions o;
  o.url = req.url;
  o.headers = req.headers;
  // No "Expect: 100-continue" round trip for larger bodies.
  o.headers.emplace_back("Expect", "");
  if (streamed || req.source) {
    o.connect_timeout_ms = static_cast<long>(timeout.count());
    o.stall_seconds = std::max(1L, static_cast<long>(timeout.count() / 1000));
  } else {
    o.total_timeout_ms = static_cast<long>(timeout.count());
  }
  easy.apply(o);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  if (streamed || req.source) {
    // Larger pieces than the defaults: fewer calls per GiB.
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 256L << 10);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 1L << 20);
  }
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);

  const bool has_body = req.method == "POST" || req.method == "PATCH" || req.method == "PUT";
  if (req.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (req.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  if (has_body && req.source) {
    up.source = req.source;
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.source->size()));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, &read_source);
    curl_easy_setopt(h, CURLOPT_READDATA, &up);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, &seek_source);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &up);
  } else if (has_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
  }
  return true;
}

}  // namespace

// A curl share handle: connection cache, DNS and TLS sessions common to every
// request of this client, each kind behind its own lock.
struct HttpClient::Shared {
  CURLSH* sh = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Shared*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) { static_cast<Shared*>(user)->locks[data].unlock(); }

  Shared() {
    sh = curl_share_init();
    if (!sh) return;
    curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &Shared::lock);
    curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
    curl_share_setopt(sh, CURLSHOPT_USERDATA, this);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  ~Shared() {
    if (sh) curl_share_cleanup(sh);
  }
};

Result<size_t> StringBody::read(char* buf, size_t cap) {
  const size_t n = std::min(cap, bytes_.size() - at_);
  std::memcpy(buf, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

HttpClient::HttpClient(std::chrono::milliseconds total_timeout) : timeout_(total_timeout) {
  curl_init_once();
  shared_ = std::make_unique<Shared>();
}

HttpClient::~HttpClient() = default;

Result<HttpResponse> HttpClient::send(const HttpRequest& req) const {
  if (req.source)
    if (auto st = req.source->rewind(); !st) return err("error sending request: " + st.error());
  CurlEasy easy;
  Upload up;
  if (!make_handle(easy, req, shared_->sh, timeout_, false, up))
    return err("error sending request: the HTTP client could not be initialised");
  HttpResponse resp;
  CurlBody body{&resp.body};
  CURLcode rc = easy.perform_into(body);
  if (rc != CURLE_OK) return err(transport_error(rc, easy.detail(), up));
  resp.status = easy.status();
  return resp;
}

// One transfer on a multi handle of its own, driven by the reader: the body
// waits in `pending` and the transfer pauses while that holds a buffer's
// worth, so memory stays bounded however fast the answer comes.
struct HttpStream::State {
  // Cleaned up after the body below has taken it off the multi handle.
  CurlEasy easy;
  CURLM* multi = nullptr;
  HttpRequest request;  // curl points into it
  Upload up;
  std::string pending;
  size_t at = 0;
  bool paused = false;
  bool done = false;
  std::string failure;

  ~State() {
    if (multi && easy) curl_multi_remove_handle(multi, easy.get());
    if (multi) curl_multi_cleanup(multi);
  }

  static size_t take(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<State*>(user);
    if (s->at == s->pending.size()) {
      s->pending.clear();
      s->at = 0;
    }
    if (s->pending.size() >= kStreamBuffer) {
      s->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    s->pending.append(data, size * n);
    return size * n;
  }
};

HttpStream::HttpStream(std::unique_ptr<State> state) : s_(std::move(state)) {}
HttpStream::~HttpStream() = default;

void HttpStream::pump() {
  State& s = *s_;
  if (s.paused) {
    s.paused = false;
    curl_easy_pause(s.easy.get(), CURLPAUSE_CONT);  // may hand over what waited at once
    if (s.at < s.pending.size() || s.paused) return;
  }
  int running = 0;
  CURLMcode mc = curl_multi_perform(s.multi, &running);
  if (mc != CURLM_OK) {
    s.done = true;
    s.failure = std::string("error sending request: ") + curl_multi_strerror(mc);
    return;
  }
  int left = 0;
  while (CURLMsg* m = curl_multi_info_read(s.multi, &left)) {
    if (m->msg != CURLMSG_DONE) continue;
    s.done = true;
    if (m->data.result != CURLE_OK) s.failure = transport_error(m->data.result, s.easy.detail(), s.up);
  }
  if (s.done || s.at < s.pending.size() || s.paused) return;
  curl_multi_poll(s.multi, nullptr, 0, 1000, nullptr);
}

Result<size_t> HttpStream::read(char* buf, size_t cap) {
  State& s = *s_;
  while (s.at == s.pending.size() && !s.done) pump();
  if (s.at < s.pending.size()) {
    const size_t n = std::min(cap, s.pending.size() - s.at);
    std::memcpy(buf, s.pending.data() + s.at, n);
    s.at += n;
    return n;
  }
  if (!s.failure.empty()) return err(s.failure);
  return size_t{0};
}

Result<std::string> HttpStream::read_rest() {
  std::string out;
  char buf[16384];
  for (;;) {
    auto n = read(buf, sizeof buf);
    if (!n) return n.take_error();
    if (*n == 0) return out;
    out.append(buf, *n);
  }
}

Result<std::unique_ptr<HttpStream>> HttpClient::open(const HttpRequest& req) const {
  if (req.source)
    if (auto st = req.source->rewind(); !st) return err("error sending request: " + st.error());
  auto state = std::make_unique<HttpStream::State>();
  state->request = req;
  const bool made = make_handle(state->easy, state->request, shared_->sh, timeout_, true, state->up);
  state->multi = curl_multi_init();
  if (!made || !state->multi) return err("error sending request: the HTTP client could not be initialised");
  curl_easy_setopt(state->easy.get(), CURLOPT_WRITEFUNCTION, &HttpStream::State::take);
  curl_easy_setopt(state->easy.get(), CURLOPT_WRITEDATA, state.get());
  curl_multi_add_handle(state->multi, state->easy.get());
  HttpStream::State& s = *state;
  std::unique_ptr<HttpStream> stream(new HttpStream(std::move(state)));
  // The status is known once the first piece of the body (or its end) came.
  while (!s.done && s.at == s.pending.size()) stream->pump();
  if (!s.failure.empty() && s.at == s.pending.size()) return err(s.failure);
  stream->status_ = s.easy.status();
  return stream;
}

std::string status_text(long status) {
  const char* phrase = http_reason_phrase(status);
  return std::to_string(status) + " " + (*phrase ? phrase : "<unknown status code>");
}

std::string percent_encode(std::string_view value) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size() * 3);
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs) {
  auto enc = [](std::string_view s) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
          c == '_' || c == '*') {
        out += static_cast<char>(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
    return out;
  };
  std::string body;
  for (auto& [k, v] : pairs) {
    if (!body.empty()) body += '&';
    body += enc(k) + "=" + enc(v);
  }
  return body;
}

}  // namespace zudoze::google
