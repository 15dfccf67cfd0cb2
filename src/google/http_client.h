// The blocking HTTP client of the Google side: libcurl with HTTP/2 over TLS,
// the system's proxy settings (the usual proxy environment variables) and a
// 30-second total time-out per request. One client may be shared by any
// number of threads; connections and TLS sessions are reused between them.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace zudoze::google {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  explicit HttpClient(std::chrono::milliseconds total_timeout = std::chrono::seconds(30));
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Any status is a response; only a request that got no answer (connection,
  // TLS, time-out) fails, with the transport's own text.
  Result<HttpResponse> send(const HttpRequest& request) const;

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
  std::chrono::milliseconds timeout_;
};

// The text every undecodable answer is reported with.
inline constexpr const char* kDecodeError = "error decoding response body";

// "404 Not Found"; "599 <unknown status code>" for a code without a phrase.
std::string status_text(long status);

// Percent-encoding of query values: every byte except A-Z a-z 0-9 - . _ ~
// becomes %XX (upper-case hex).
std::string percent_encode(std::string_view value);

// application/x-www-form-urlencoded body of ordered pairs (spaces as "+").
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace zudoze::google
