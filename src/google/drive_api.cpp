/*
 * Builds Drive requests with the bearer token, sends them with a limited number of tries and turns
 * the answers into values or error texts. Plain operations go from drive_request through
 * drive_send to a decoder of drive_records; downloads go through drive_open and are then read by
 * DriveMediaReader, which can start a broken transfer again. Uploads pass through HashedSource, so
 * the checksum Drive reports can be compared with the bytes sent. drive_ensure_folder runs its own
 * loop, because it must look for the child between two tries.
 */
#include "google/drive_api.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "crypto/crypto.h"

namespace zudoze::google {
namespace {

// Counts all tries, the first included, so there are at most three pauses between them.
constexpr int kAttempts = 4;

// `attempt` counts from 1; a 0 would shift by a negative amount, which is undefined.
std::chrono::milliseconds backoff(int attempt) {
  // after attempt 1: 0.5 s, 2: 1 s, 3: 2 s
  return std::chrono::milliseconds(500 << (attempt - 1));
}

// Other refusals, such as 401 or 404, would not change by asking again and go straight back to the
// caller.
bool retryable(long status) { return status == 429 || (status >= 500 && status <= 599); }
bool success(long status) { return status >= 200 && status <= 299; }

// Hashes what is sent, and sends exactly the announced size: a source that
// grew is cut there, one that shrank is an error rather than a short body.
class HashedSource : public BodySource {
 public:
  // The size is taken once, so the announced length and the limit in read() agree even if the
  // inner source changes its size later.
  explicit HashedSource(BodySource& inner) : inner_(inner), size_(inner.size()) {}
  uint64_t size() const override { return size_; }
  // Hash and count start again together with the inner source; otherwise a second attempt would
  // add its bytes to the digest of the first.
  Status rewind() override {
    md5_.reset();
    sent_ = 0;
    return inner_.rewind();
  }
  Result<size_t> read(char* buf, size_t cap) override {
    // With size 100, 90 bytes sent and a cap of 64, the inner source is asked for 10 bytes at
    // most.
    const uint64_t left = size_ - sent_;
    if (left == 0) return size_t{0};
    auto n = inner_.read(buf, static_cast<size_t>(std::min<uint64_t>(cap, left)));
    if (!n) return n;
    if (*n == 0) return err("the content to upload ended early; it changed while it was sent");
    md5_.update(std::string_view(buf, *n));
    sent_ += *n;
    return n;
  }
  std::string hex() { return md5_.hex(); }

 private:
  // Held by reference: the inner source must outlive this wrapper.
  BodySource& inner_;
  const uint64_t size_;
  uint64_t sent_ = 0;
  crypto::Md5Stream md5_;
};

}  // namespace

// The context keeps the addresses of `http` and `sleep`, so both must outlive it and its copies.
DriveContext DriveContext::make(const HttpClient& http, std::string token, const GoogleConfig& config, Sleeper* sleep) {
  DriveContext c;
  c.http = &http;
  c.access_token = std::move(token);
  c.api_base = config.drive_api_base;
  c.upload_base = config.drive_upload_base;
  c.sleep = sleep ? sleep : &Env::process();
  return c;
}

HttpRequest drive_request(const DriveContext& ctx, std::string method, std::string url, std::string body,
                          std::string content_type) {
  HttpRequest r;
  r.method = std::move(method);
  r.url = std::move(url);
  r.headers.emplace_back("Authorization", "Bearer " + ctx.access_token);
  if (!content_type.empty()) r.headers.emplace_back("Content-Type", std::move(content_type));
  r.body = std::move(body);
  return r;
}

// The loop needs no end condition, since the fourth try returns in either branch. For answers 503,
// 503, 200 it pauses 0.5 s and 1 s and returns the 200; a fourth 503 comes back as a value, so
// callers must still check the status.
Result<HttpResponse> drive_send(const DriveContext& ctx, const HttpRequest& request) {
  for (int attempt = 1;; ++attempt) {
    auto resp = ctx.http->send(request);
    if (!resp) {
      if (attempt == kAttempts) return err("Drive request failed after retries: " + resp.error());
    } else if (!retryable(resp->status) || attempt == kAttempts) {
      return resp;
    }
    ctx.sleep->sleep_ms(static_cast<uint64_t>(backoff(attempt).count()));
  }
}

std::string escape_drive_query(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\'') out += '\\';
    out += c;
  }
  return out;
}

bool is_folder_mime(std::string_view mime) { return mime == kFolderMime; }

// The result is plain query text; it must be percent-encoded before it goes into an address, as
// drive_find_folder does.
std::string child_query(std::string_view name, std::string_view parent) {
  return "name='" + escape_drive_query(name) + "' and '" + escape_drive_query(parent) +
         "' in parents and trashed=false";
}

// The query matches name and parent but not the kind, so the kind is compared here row by row. An
// empty optional means that no row matched, which is different from a failed lookup.
Result<std::optional<std::string>> drive_find_folder(const DriveContext& ctx, const std::string& parent,
                                                     const std::string& name, bool want_folder) {
  // Oldest first, so every device settles on the same item among duplicates.
  std::string url = ctx.api_base +
                    "/files?spaces=drive&orderBy=createdTime&fields=" + percent_encode("files(id,mimeType)") +
                    "&q=" + percent_encode(child_query(name, parent));
  auto resp = drive_send(ctx, drive_request(ctx, "GET", url));
  if (!resp) return resp.take_error();
  if (!success(resp->status)) return err("Drive lookup failed (" + status_text(resp->status) + "): " + resp->body);
  auto rows = decode_lookup_rows(resp->body);
  if (!rows) return rows.take_error();
  for (auto& row : *rows)
    if (is_folder_mime(row.mimeType) == want_folder) return std::optional<std::string>(row.id);
  return std::optional<std::string>();
}

Result<std::vector<DriveFile>> drive_list_children(const DriveContext& ctx, const std::string& folder_id) {
  // The identifier goes into the query below without escaping, so a quote in it would end the
  // quoted value early.
  if (!is_url_safe_id(folder_id)) return err("Drive folder identifier is not valid: " + folder_id);
  std::vector<DriveFile> all;
  std::optional<std::string> page;
  const std::string q = "'" + folder_id + "' in parents and trashed=false";
  for (;;) {
    std::string url = ctx.api_base + "/files?spaces=drive&pageSize=1000&fields=" +
                      percent_encode("nextPageToken,files(id,name,mimeType,md5Checksum,modifiedTime,size)") +
                      "&q=" + percent_encode(q);
    if (page) url += "&pageToken=" + percent_encode(*page);
    auto resp = drive_send(ctx, drive_request(ctx, "GET", url));
    if (!resp) return resp.take_error();
    // Tested before the general failure, so the user reads what to do instead of a status and a
    // body.
    if (resp->status == 401) return err(kExpiredConnection);
    if (!success(resp->status)) return err("Drive list failed (" + status_text(resp->status) + "): " + resp->body);
    auto list = decode_list_resp(resp->body);
    if (!list) return list.take_error();
    for (auto& f : list->files) all.push_back(std::move(f));
    // The answer without a page token is the last one. A failure on a later page drops the rows
    // collected so far, so callers do not mistake a partial list for a whole one.
    if (!list->nextPageToken) return all;
    page = list->nextPageToken;
  }
}

Status drive_trash_file(const DriveContext& ctx, const std::string& file_id) {
  if (!is_url_safe_id(file_id)) return err("Drive file identifier is not valid: " + file_id);
  auto resp = drive_send(
      ctx, drive_request(ctx, "PATCH", ctx.api_base + "/files/" + file_id, R"({"trashed":true})", "application/json"));
  if (!resp) return resp.take_error();
  // A file that is already gone needs no trashing, so repeating the call after a lost answer does
  // no harm.
  if (success(resp->status) || resp->status == 404) return {};
  return err("Drive trash failed (" + status_text(resp->status) + ")");
}

// Only the status is judged here. A refusal such as 404 also comes back as an open stream, so the
// caller must check the status before using the body as content.
Result<std::unique_ptr<HttpStream>> drive_open(const DriveContext& ctx, const HttpRequest& request) {
  for (int attempt = 1;; ++attempt) {
    auto stream = ctx.http->open(request);
    if (!stream) {
      if (attempt == kAttempts) return err("Drive request failed after retries: " + stream.error());
    } else if (!retryable((*stream)->status()) || attempt == kAttempts) {
      return stream;
    }
    ctx.sleep->sleep_ms(static_cast<uint64_t>(backoff(attempt).count()));
  }
}

DriveMediaReader::DriveMediaReader(const DriveContext& ctx, HttpRequest request, std::unique_ptr<HttpStream> first)
    : ctx_(ctx), request_(std::move(request)), stream_(std::move(first)) {}

// A good read is hashed and counted before it is returned, so given_ and md5_ describe exactly
// what the caller has. A failed read adds to neither, and after a restart the same buffer is
// filled again.
Result<size_t> DriveMediaReader::read(char* buf, size_t cap) {
  auto n = stream_->read(buf, cap);
  if (n) {
    md5_.update(std::string_view(buf, *n));
    given_ += *n;
    return n;
  }
  std::string broke = n.error();
  // Taken before restart(), which resets md5_ and needs this value for its comparison.
  const std::string handed_out = md5_.hex_so_far();
  for (;;) {
    // attempt_ is not set back after a good read: the whole download gets the first transfer and
    // up to three restarts, however far apart the breaks are. Each restart has the tries of
    // drive_open besides.
    if (attempt_ == kAttempts) return err("Drive request failed after retries: " + broke);
    ctx_.sleep->sleep_ms(static_cast<uint64_t>(backoff(attempt_).count()));
    ++attempt_;
    auto again = restart(handed_out, broke);
    if (!again) return again.take_error();
    // The new stream now stands just behind the bytes handed out. The recursion is at most three
    // deep, as each level has used up one attempt.
    if (*again) return read(buf, cap);
  }
}

Result<bool> DriveMediaReader::restart(const std::string& handed_out, std::string& broke) {
  auto stream = drive_open(ctx_, request_);
  if (!stream) return stream.take_error();
  if (!success((*stream)->status())) {
    auto body = (*stream)->read_rest();
    return err("Drive download failed (" + status_text((*stream)->status()) + "): " + (body ? *body : std::string()));
  }
  stream_ = std::move(*stream);
  // The skipped bytes are hashed from the first one, so that after success md5_ again covers all
  // given_ bytes and a later break can be handled in the same way.
  md5_.reset();
  std::string buf(1 << 16, '\0');
  uint64_t left = given_;
  while (left > 0) {
    // Never asks beyond `left`, or bytes the caller has not seen would be lost. With given_ at
    // 150000 and full reads, the requests are 65536, 65536 and 18928 bytes.
    auto n = stream_->read(buf.data(), static_cast<size_t>(std::min<uint64_t>(buf.size(), left)));
    if (!n) {
      broke = n.error();
      return false;
    }
    if (*n == 0) break;
    md5_.update(std::string_view(buf.data(), *n));
    left -= *n;
  }
  // A body that ended too soon, or one with a different beginning, cannot continue what the caller
  // already holds.
  if (left > 0 || md5_.hex_so_far() != handed_out)
    return err("Drive download failed: the file changed on Drive while it was read");
  return true;
}

// Collects what read() has not handed out yet; on an error the part collected here is dropped.
Result<std::string> DriveMediaReader::read_rest() {
  std::string out;
  std::string buf(1 << 16, '\0');
  for (;;) {
    auto n = read(buf.data(), buf.size());
    if (!n) return n.take_error();
    if (*n == 0) return out;
    out.append(buf.data(), *n);
  }
}

Status drive_upload_media(const DriveContext& ctx, const std::string& file_id, std::string_view content, long* status) {
  StringBody source(content);
  return drive_upload_media(ctx, file_id, source, status);
}

Status drive_upload_media(const DriveContext& ctx, const std::string& file_id, BodySource& content, long* status,
                          std::string* md5) {
  // Set before the first return, so a refused identifier also leaves 0 and not an old value.
  if (status) *status = 0;
  if (!is_url_safe_id(file_id)) return err("Drive file identifier is not valid: " + file_id);
  std::string url = ctx.upload_base + "/files/" + file_id + "?uploadType=media&fields=md5Checksum";
  HashedSource hashed(content);
  HttpRequest req = drive_request(ctx, "PATCH", url, {}, "application/octet-stream");
  // The request only points at `hashed`, a local object, so it must be sent before this function
  // returns.
  req.source = &hashed;
  auto resp = drive_send(ctx, req);
  if (!resp) return resp.take_error();
  if (status) *status = resp->status;
  if (!success(resp->status)) return err("Drive upload failed (" + status_text(resp->status) + "): " + resp->body);
  // What Drive keeps must be exactly what was sent; otherwise the sync would
  // record a hash that the stored file does not have.
  auto stored = decode_upload_resp(resp->body);
  if (!stored) return stored.take_error();
  const std::string sent = hashed.hex();
  // A missing checksum counts as a mismatch. By now Drive has answered with success, so `status`
  // holds a 2xx although the call fails.
  if (!stored->md5Checksum || *stored->md5Checksum != sent)
    return err("Drive upload failed: the checksum of the stored file does not match the content sent");
  if (md5) *md5 = sent;
  return {};
}

Result<std::string> drive_ensure_folder(const DriveContext& ctx, const std::string& parent, const std::string& name,
                                        bool folder, bool* created) {
  if (created) *created = false;
  auto found = drive_find_folder(ctx, parent, name, folder);
  if (!found) return found.take_error();
  if (*found) return **found;

  Json meta = Json::object();
  meta["name"] = name;
  meta["parents"] = Json::array({parent});
  // Without a type in the metadata the request asks for an ordinary file rather than a folder.
  if (folder) meta["mimeType"] = kFolderMime;
  const HttpRequest req =
      drive_request(ctx, "POST", ctx.api_base + "/files?fields=id", dump_json(meta), "application/json");

  for (int attempt = 1;; ++attempt) {
    // Sent without drive_send, whose blind repeats could create a second child when only the
    // answer was lost.
    auto resp = ctx.http->send(req);
    if (resp && success(resp->status)) {
      auto id = decode_id_resp(resp->body);
      if (!id) return id.take_error();
      // Another device may have created the same child at the same moment:
      // take the oldest, and move our own empty duplicate to the trash.
      auto again = drive_find_folder(ctx, parent, name, folder);
      // If this lookup fails or finds nothing, the new item is still kept. If another device's
      // item is older, ours is trashed, a failure of that is ignored, and `created` stays false.
      if (again && *again && **again != id->id) {
        (void)drive_trash_file(ctx, id->id);
        return **again;
      }
      if (created) *created = true;
      return id->id;
    }
    std::string failure;
    if (!resp) {
      failure = "Drive create failed after retries: " + resp.error();
    } else {
      failure = "Drive create failed (" + status_text(resp->status) + "): " + resp->body;
    }
    // An earlier attempt may have created the child although its answer was lost.
    auto again = drive_find_folder(ctx, parent, name, folder);
    // Without a lookup nobody knows whether the child exists, so trying again could make a
    // duplicate.
    if (!again) return again.take_error();
    if (*again) return **again;
    const bool retry = !resp || retryable(resp->status);
    if (!retry || attempt == kAttempts) return err(failure);
    ctx.sleep->sleep_ms(static_cast<uint64_t>(backoff(attempt).count()));
  }
}

std::string md5_hex_of(std::string_view bytes) { return crypto::md5_hex(bytes); }

}  // namespace zudoze::google
