// The Drive v3 requests of a sync: the shared request rule with its retries,
// and the single operations on files and folders. Every operation blocks its
// thread and answers a value or an English error text; none logs anything.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/env.h"
#include "common/result.h"
#include "crypto/crypto.h"
#include "google/drive_records.h"
#include "google/google_config.h"
#include "google/http_client.h"

namespace zudoze::google {

// What every Drive request needs: the shared client, the bearer token, the
// two bases and the sleeper. Only read, from any thread.
struct DriveContext {
  const HttpClient* http = nullptr;
  std::string access_token;
  std::string api_base;
  std::string upload_base;
  // Sleeps between attempts; tests pass a recorder.
  Sleeper* sleep = nullptr;

  // A null `sleep` is the process Env's.
  static DriveContext make(const HttpClient& http, std::string token, const GoogleConfig& config,
                           Sleeper* sleep = nullptr);
};

// A request with the bearer header.
HttpRequest drive_request(const DriveContext& ctx, std::string method, std::string url, std::string body = {},
                          std::string content_type = {});

// Up to 4 attempts; a failed send, 429 and 5xx are tried again after 0.5 s,
// 1 s and 2 s. The last response is returned whatever its status; a failed
// 4th send is "Drive request failed after retries: {}".
Result<HttpResponse> drive_send(const DriveContext& ctx, const HttpRequest& request);

// Every "'" preceded by a backslash.
std::string escape_drive_query(std::string_view text);

bool is_folder_mime(std::string_view mime);

// "name='..' and '..' in parents and trashed=false", both values escaped.
std::string child_query(std::string_view name, std::string_view parent);

// The oldest child of `parent` named `name` of the wanted kind, if any.
Result<std::optional<std::string>> drive_find_folder(const DriveContext& ctx, const std::string& parent,
                                                     const std::string& name, bool want_folder);

// Every child of a folder, all pages, in Drive's order. A 401 is the
// expired-connection message.
Result<std::vector<DriveFile>> drive_list_children(const DriveContext& ctx, const std::string& folder_id);

// Moves a file to Drive's trash; 404 counts as done.
Status drive_trash_file(const DriveContext& ctx, const std::string& file_id);

// The same rule for a content download: an attempt is judged by its status,
// and the body of the answer that counts is left to be read from the stream.
Result<std::unique_ptr<HttpStream>> drive_open(const DriveContext& ctx, const HttpRequest& request);

// The body of a content download, read in pieces as it arrives. A transfer
// that breaks off is made again under the rule of drive_send, passing over
// the bytes already handed out once they are found to be the same; a file
// that changed meanwhile fails instead of mixing two contents.
class DriveMediaReader {
 public:
  // `first` is drive_open's answer to `request`, with a 2xx status; `ctx`
  // must outlive the reader.
  DriveMediaReader(const DriveContext& ctx, HttpRequest request, std::unique_ptr<HttpStream> first);
  // Up to `cap` bytes; 0 at the end.
  Result<size_t> read(char* buf, size_t cap);
  Result<std::string> read_rest();

 private:
  // Asks again and passes over what was handed out: an error ends the
  // download, false means the transfer broke again (`broke` says how).
  Result<bool> restart(const std::string& handed_out, std::string& broke);
  const DriveContext& ctx_;
  HttpRequest request_;
  std::unique_ptr<HttpStream> stream_;
  uint64_t given_ = 0;     // bytes handed out so far
  crypto::Md5Stream md5_;  // of the current attempt's bytes from the first one
  int attempt_ = 1;
};

// Replaces a file's content, then checks the checksum Drive stored against the
// bytes sent. `status`, when given, receives the final HTTP status (0 when
// no answer came).
Status drive_upload_media(const DriveContext& ctx, const std::string& file_id, std::string_view content,
                          long* status = nullptr);
// The same with the content read in pieces as it is sent (from the start
// again for every attempt), hashed on the way; `md5`, when given, receives
// the checksum of what Drive stored.
Status drive_upload_media(const DriveContext& ctx, const std::string& file_id, BodySource& content,
                          long* status = nullptr, std::string* md5 = nullptr);

// Finds the child or creates it (a folder, or an empty file); after creating it
// looks again, so two devices creating the same folder settle on the oldest.
// `created` (when given) tells whether the answer is the item this call made,
// rather than one that was there or turned up meanwhile.
Result<std::string> drive_ensure_folder(const DriveContext& ctx, const std::string& parent, const std::string& name,
                                        bool folder, bool* created = nullptr);

// MD5 of bytes as 32 lower-case hex digits.
std::string md5_hex_of(std::string_view bytes);

}  // namespace zudoze::google
