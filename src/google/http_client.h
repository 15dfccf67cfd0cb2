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

// A request body read in pieces, so that a body of any size is sent without
// being held whole: size() bytes from read(), from the first byte again after
// every rewind() (each attempt of a request begins with one).
class BodySource {
 public:
  virtual ~BodySource() = default;
  virtual uint64_t size() const = 0;
  virtual Status rewind() = 0;
  // Up to `cap` bytes; 0 only at the end.
  virtual Result<size_t> read(char* buf, size_t cap) = 0;
};

// A body held in memory, as a source.
class StringBody : public BodySource {
 public:
  explicit StringBody(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  Status rewind() override {
    at_ = 0;
    return {};
  }
  Result<size_t> read(char* buf, size_t cap) override;

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When set, the body comes from here instead of `body`; not owned, and it
  // must outlive every send of the request.
  BodySource* source = nullptr;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// An answer whose body is taken in pieces as it arrives, so that a body of
// any size passes through bounded memory.
class HttpStream {
 public:
  ~HttpStream();
  HttpStream(const HttpStream&) = delete;
  HttpStream& operator=(const HttpStream&) = delete;

  long status() const { return status_; }
  // Up to `cap` bytes of the body; 0 at its end. A transfer that breaks
  // off fails with the transport's text.
  Result<size_t> read(char* buf, size_t cap);
  // The rest of the body as one text (for the short answers of a failure).
  Result<std::string> read_rest();

 private:
  friend class HttpClient;
  struct State;
  explicit HttpStream(std::unique_ptr<State> state);
  void pump();
  std::unique_ptr<State> s_;
  long status_ = 0;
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
  // The same request, answered as soon as the status is known, its body left
  // to be read from the stream. Fails like send() when no answer came.
  Result<std::unique_ptr<HttpStream>> open(const HttpRequest& request) const;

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
