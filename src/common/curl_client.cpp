/*
 * Wraps a libcurl easy handle for a blocking transfer, and reads URLs with curl's parser. A caller
 * constructs the handle, calls apply to set the options, then perform_into to run it and collect
 * the body; status and error_text describe the outcome afterwards. The handle keeps pointers to
 * the object's header list, error buffer and stop token, so these must stay in place while it is
 * in use.
 */
#include "curl_client.h"

#include "common/env.h"

#include <memory>
#include <mutex>

namespace zudoze {

void curl_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CurlEasy::CurlEasy() {
  curl_init_once();
  h_ = curl_easy_init();
}

CurlEasy::~CurlEasy() {
  // The handle goes first because it still refers to the header list.
  if (h_) curl_easy_cleanup(h_);
  curl_slist_free_all(headers_);
}

void CurlEasy::apply(const CurlOptions& o) {
  curl_easy_setopt(h_, CURLOPT_URL, o.url.c_str());
  curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, o.protocols);
  if (o.redirect_protocols) {
    curl_easy_setopt(h_, CURLOPT_REDIR_PROTOCOLS_STR, o.redirect_protocols);
    // An unset limit becomes -1, which turns following on and leaves MAXREDIRS alone; 0 turns
    // following off, and 5 follows up to five.
    const long most = o.max_redirects.value_or(-1);
    curl_easy_setopt(h_, CURLOPT_FOLLOWLOCATION, most != 0 ? 1L : 0L);
    if (o.max_redirects) curl_easy_setopt(h_, CURLOPT_MAXREDIRS, most);
  } else {
    curl_easy_setopt(h_, CURLOPT_FOLLOWLOCATION, 0L);
  }
  if (o.connect_timeout_ms > 0) curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT_MS, o.connect_timeout_ms);
  if (o.total_timeout_ms > 0) curl_easy_setopt(h_, CURLOPT_TIMEOUT_MS, o.total_timeout_ms);
  if (o.stall_seconds > 0) {
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h_, CURLOPT_LOW_SPEED_TIME, o.stall_seconds);
  }
  if (o.max_file_size > 0) curl_easy_setopt(h_, CURLOPT_MAXFILESIZE_LARGE, o.max_file_size);
  // curl does not copy the list, so it is kept in headers_ until the next apply or the destructor.
  curl_slist_free_all(headers_);
  headers_ = nullptr;
  // "Name:" with nothing after it tells curl to leave out a header of its own.
  for (const auto& [k, v] : o.headers)
    headers_ = curl_slist_append(headers_, (v.empty() ? k + ":" : k + ": " + v).c_str());
  if (headers_) curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, errbuf_);
  // curl calls this about once a second even while nothing moves, which is
  // what bounds a stalled transfer at shutdown.
  stop_ = this_job_stop_token();
  if (stop_.stop_possible()) {
    // The unary plus turns the lambda into a plain function pointer, which the variadic
    // curl_easy_setopt needs. A non-zero return aborts the transfer.
    curl_easy_setopt(
        h_, CURLOPT_XFERINFOFUNCTION, +[](void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
          return static_cast<const std::stop_token*>(p)->stop_requested() ? 1 : 0;
        });
    curl_easy_setopt(h_, CURLOPT_XFERINFODATA, &stop_);
    // curl calls the progress function only when this is off.
    curl_easy_setopt(h_, CURLOPT_NOPROGRESS, 0L);
  }
}

namespace {

size_t append_body(char* data, size_t size, size_t n, void* user) {
  auto* body = static_cast<CurlBody*>(user);
  const size_t len = size * n;
  // The cap counts text already in the string. With a cap of 10 and 8 bytes held, a chunk of 4 is
  // dropped whole and the 8 stay.
  if (body->text->size() + len > body->cap) {
    body->too_large = true;
    return 0;  // ends the transfer
  }
  body->text->append(data, len);
  return len;
}

}  // namespace

CURLcode CurlEasy::perform_into(CurlBody& body) {
  curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, &append_body);
  curl_easy_setopt(h_, CURLOPT_WRITEDATA, &body);
  return curl_easy_perform(h_);
}

long CurlEasy::status() const {
  long status = 0;
  curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

std::string CurlEasy::error_text(CURLcode rc) const { return errbuf_[0] ? errbuf_ : curl_easy_strerror(rc); }

namespace {

std::string url_part(CURLU* u, CURLUPart part) {
  char* out = nullptr;
  // A part the URL lacks comes back as an empty string, not as a failure.
  if (curl_url_get(u, part, &out, 0) != CURLUE_OK || !out) return {};
  std::string s = out;
  // Copied because curl allocated the text and it must go back through curl_free.
  curl_free(out);
  return s;
}

}  // namespace

std::optional<ParsedUrl> parse_url(const std::string& url, bool any_scheme) {
  curl_init_once();
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), any_scheme ? CURLU_NON_SUPPORT_SCHEME : 0) != CURLUE_OK)
    return std::nullopt;
  ParsedUrl out{url_part(u.get(), CURLUPART_SCHEME), url_part(u.get(), CURLUPART_HOST),
                url_part(u.get(), CURLUPART_URL)};
  if (out.normal.empty()) return std::nullopt;
  return out;
}

}  // namespace zudoze
