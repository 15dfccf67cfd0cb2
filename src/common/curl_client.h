// The one place libcurl is set up. Every caller (the Google client, the HTTP
// plugin, the updater) takes a handle here and says what differs for it in a
// CurlOptions; libcurl's global state is initialised exactly once, before
// the first handle, as libcurl requires of a threaded program.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace zudoze {

// What one transfer asks for. Zero or empty leaves curl's default.
struct CurlOptions {
  std::string url;
  // Schemes the request may use at all.
  const char* protocols = "http,https";
  // Redirects are followed only when these are set, and only onto them.
  const char* redirect_protocols = nullptr;
  std::optional<long> max_redirects;
  long connect_timeout_ms = 0;
  // The whole transfer, from start to end.
  long total_timeout_ms = 0;
  // Fails when less than a byte a second moves for this long: what bounds a
  // transfer too large for any total time-out.
  long stall_seconds = 0;
  // A larger answer fails before its body is taken.
  curl_off_t max_file_size = 0;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Where a transfer's answer body goes: appended to `text`, at most `cap`
// bytes (a cap of 0 takes no body at all). A larger body ends the transfer (curl's write error)
// with `too_large` set.
struct CurlBody {
  std::string* text;
  size_t cap = SIZE_MAX;
  bool too_large = false;
};

// One easy handle, cleaned up with its header list when it goes out of scope.
class CurlEasy {
 public:
  CurlEasy();
  ~CurlEasy();
  CurlEasy(const CurlEasy&) = delete;
  CurlEasy& operator=(const CurlEasy&) = delete;

  CURL* get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }

  // Sets what `o` asks and what every transfer of the app shares: no
  // signals (transfers run on worker threads), the error buffer, and on an
  // Env job's thread an end to the transfer once the job is asked to stop
  // (a caller with its own progress function looks at `stop()` there).
  void apply(const CurlOptions& o);
  // Runs the transfer set up on this handle, its answer's body into `body`.
  CURLcode perform_into(CurlBody& body);
  // The status of the last answer; 0 when none came.
  long status() const;
  // curl's own detail for the last failure, empty when it gave none.
  const char* detail() const { return errbuf_; }
  // The stop token of the job that applied the options.
  const std::stop_token& stop() const { return stop_; }
  // The detail when there is one, else curl's text for `rc`.
  std::string error_text(CURLcode rc) const;

 private:
  CURL* h_ = nullptr;
  curl_slist* headers_ = nullptr;
  char errbuf_[CURL_ERROR_SIZE] = {0};
  std::stop_token stop_;
};

// curl's global set-up, once per process; every handle here does it first.
void curl_init_once();

// A URL read with curl's own parser, the way a transfer will read it: the
// scheme in lower case, the host after any user name and password (as
// written: compare it case-blind).
struct ParsedUrl {
  std::string scheme;
  std::string host;
  std::string normal;  // the whole URL, normalised
};
// Nothing when curl cannot read it. `any_scheme` admits schemes this curl
// cannot fetch (a scope may name them).
std::optional<ParsedUrl> parse_url(const std::string& url, bool any_scheme = false);

}  // namespace zudoze
