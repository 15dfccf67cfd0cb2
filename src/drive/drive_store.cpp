/*
 * Presents one Drive folder as a store of slash-separated paths, with listing, streamed reads,
 * conditional writes and deletes, lock files and a saved change position. Drive addresses items by
 * id, so cache_ maps paths to ids: list() replaces it whole, and the other operations add or drop
 * single entries. A cached id can be out of date, which shows as a 404; reads and writes then drop
 * it and look again or make the file anew. mu_ guards the cache and the change position and is not
 * held during a request. The position has to be taken before the listing, and save_change_token()
 * later stores that early position.
 */
#include "drive/drive_store.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "common/fs.h"
#include "common/json.h"
#include "common/text.h"
#include "common/timestamp.h"

namespace zudoze::drive {

using google::drive_request;
using google::drive_send;
using google::HttpResponse;
using google::percent_encode;
using google::status_text;

namespace {

bool ok_status(long s) { return s >= 200 && s <= 299; }

// Splits "a/b/c.md" into parent path "a/b" (empty when none) and name "c.md".
std::pair<std::string, std::string> split_parent(const std::string& path) {
  auto pos = path.rfind('/');
  // Both "c.md" and "/c.md" give an empty parent and the name "c.md"; an empty parent stands for
  // the store's root folder.
  if (pos == std::string::npos || pos == 0) return {std::string(), pos == 0 ? path.substr(1) : path};
  return {path.substr(0, pos), path.substr(pos + 1)};
}

}  // namespace

std::vector<std::string> split_path_segments(std::string_view path) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    auto pos = path.find('/');
    // Without a further slash `pos` is npos and substr takes all that is left. Empty parts are
    // dropped, so "a//b/" gives "a" and "b", and "/" gives nothing.
    auto part = path.substr(0, pos);
    if (!part.empty()) parts.emplace_back(part);
    if (pos == std::string_view::npos) break;
    path.remove_prefix(pos + 1);
  }
  return parts;
}

// Drive allows a slash inside a name, so a single item called "a/b" would otherwise pass for "b"
// in folder "a". A NUL would cut the path short at the system call.
bool is_safe_drive_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0') return false;
  return true;
}

// Creates the "sync" folder on the way. A store made without this path keeps no position:
// remote_unchanged() answers Unknown and save_change_token() does nothing.
std::optional<std::filesystem::path> drive_changes_token_path(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return std::nullopt;
  std::error_code ec;
  auto dir = data_dir / "sync";
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::nullopt;
  return dir / "drive-changes-token";
}

DriveStore::DriveStore(Options o)
    : ctx_(google::DriveContext::make(http_, std::move(o.access_token), o.config, o.sleep)),
      folder_id_(std::move(o.folder_id)),
      changes_token_path_(std::move(o.changes_token_path)) {}

void DriveStore::cache_put(const std::string& path, DriveCacheEntry e) {
  std::lock_guard lock(mu_);
  cache_[path] = std::move(e);
}

void DriveStore::cache_erase(const std::string& path) {
  std::lock_guard lock(mu_);
  cache_.erase(path);
}

// Returns a copy, so the caller can go through it without mu_ while other threads change the
// cache.
DriveIdCache DriveStore::cache_snapshot() const {
  std::lock_guard lock(mu_);
  return cache_;
}

// ---- walk and resolution ----

Status DriveStore::walk(const std::string& folder_id, const std::string& prefix, std::vector<sync::StoreEntry>& out,
                        DriveIdCache& cache) {
  // Goes depth first, and one folder that cannot be listed fails the whole walk, so a partial list
  // never passes for the full content. `cache` is the caller's own map, not cache_, which is why
  // no lock is taken here.
  auto children = google::drive_list_children(ctx_, folder_id);
  if (!children) return children.take_error();
  for (auto& child : *children) {
    if (sync::is_skipped_store_name(child.name)) continue;
    // A Drive name becomes a local path component: one that could climb out
    // of the Knowledge Base or is not a plain name is never listed.
    if (!is_safe_drive_name(child.name)) continue;
    const std::string path = prefix.empty() ? child.name : prefix + "/" + child.name;
    if (google::is_folder_mime(child.mimeType)) {
      // A path already in the map keeps its first entry, but the folder is walked all the same.
      // Two folders named "a" therefore both list their files under "a/".
      if (!cache.count(path)) cache[path] = DriveCacheEntry{child.id, 0, true};
      auto st = walk(child.id, path, out, cache);
      if (!st) return st;
      continue;
    }
    // A missing or unreadable time counts as 0, which makes the file the older one when two share
    // a name.
    const uint64_t mtime = child.modifiedTime ? parse_rfc3339_ms(*child.modifiedTime).value_or(0) : 0;
    sync::StoreEntry entry{path, child.md5Checksum.value_or(""), mtime, google::parse_drive_size(child.size)};
    DriveCacheEntry mine{child.id, mtime, false};
    auto it = cache.find(path);
    // A file takes over the entry of a folder of the same path, so it is listed and its id is the
    // one later calls find.
    if (it == cache.end() || it->second.isFolder) {
      cache[path] = mine;
      out.push_back(std::move(entry));
      continue;
    }
    // Two files of one name: the older goes to Drive's trash.
    const bool this_loses = mtime < it->second.modifiedMs;
    const std::string loser = this_loses ? child.id : it->second.id;
    if (google::drive_trash_file(ctx_, loser)) {
      if (this_loses) continue;
      it->second = mine;
      // The loser's row was already added, so it is overwritten in place and the path stays listed
      // once.
      for (auto& e : out) {
        if (e.path == path) {
          e.hash = entry.hash;
          e.mtimeMs = entry.mtimeMs;
          e.size = entry.size;
          break;
        }
      }
    } else {
      // A failed move to the trash does not fail the listing. Both copies are then listed, so
      // `out` can hold the path twice, and the map points to the winner.
      if (!this_loses) it->second = mine;
      out.push_back(std::move(entry));
    }
  }
  return {};
}

// Gives the entry, no value when a segment does not exist, or an error when a request fails;
// callers must keep the last two apart. Only the full path is cached at the end, not the folders
// passed on the way.
Result<std::optional<DriveCacheEntry>> DriveStore::resolve_path(const std::string& path) {
  {
    std::lock_guard lock(mu_);
    // The entry is copied out under the lock, so the requests below run without it.
    if (auto it = cache_.find(path); it != cache_.end()) return std::optional<DriveCacheEntry>(it->second);
  }
  auto parts = split_path_segments(path);
  // An empty path does not stand for the root folder; it resolves to nothing.
  if (parts.empty()) return std::optional<DriveCacheEntry>();
  std::string parent = folder_id_;
  for (size_t i = 0; i < parts.size(); ++i) {
    // For "a/b.md" the first query asks for "a" in folder_id_, and the second for "b.md" in the id
    // that came back. Ordering by creation time puts the oldest of several equal names first, so
    // repeated lookups settle on the same item.
    const std::string q =
        "name='" + google::escape_drive_query(parts[i]) + "' and '" + parent + "' in parents and trashed=false";
    const std::string url =
        ctx_.api_base + "/files?spaces=drive&orderBy=createdTime&fields=" + percent_encode("files(id,name,mimeType)") +
        "&q=" + percent_encode(q);
    auto resp = drive_send(ctx_, drive_request(ctx_, "GET", url));
    if (!resp) return resp.take_error();
    if (!ok_status(resp->status)) return err("Drive lookup failed (" + status_text(resp->status) + "): " + resp->body);
    auto list = google::decode_list_resp(resp->body);
    if (!list) return list.take_error();
    if (list->files.empty()) return std::optional<DriveCacheEntry>();
    const auto& first = list->files.front();
    if (i + 1 < parts.size()) {
      parent = first.id;
      continue;
    }
    // The time stays 0 because the query does not ask for it.
    DriveCacheEntry e{first.id, 0, google::is_folder_mime(first.mimeType)};
    cache_put(path, e);
    return std::optional<DriveCacheEntry>(e);
  }
  return std::optional<DriveCacheEntry>();
}

// ---- the nine operations ----

Result<std::vector<sync::StoreEntry>> DriveStore::list() {
  // Does nothing when remote_unchanged() has already taken the position; a run that goes straight
  // to list() gets it here, still ahead of the walk.
  take_change_position();
  std::vector<sync::StoreEntry> out;
  DriveIdCache fresh;
  auto st = walk(folder_id_, "", out, fresh);
  if (!st) return st.take_error();
  {
    std::lock_guard lock(mu_);
    // Swapped in only after a complete walk, so a failed one leaves the previous cache in use. The
    // old map ends up in `fresh` and is freed after the lock is gone.
    cache_.swap(fresh);
  }
  return out;
}

Result<std::unique_ptr<google::DriveMediaReader>> DriveStore::open_download(const std::string& path,
                                                                            bool missing_is_error) {
  using Stream = std::unique_ptr<google::DriveMediaReader>;
  if (auto st = sync::check_store_path(path); !st) return st.take_error();
  // At most two passes: only a 404 on the first one comes round again.
  for (int pass = 0;; ++pass) {
    auto entry = resolve_path(path);
    if (!entry) return entry.take_error();
    if (!*entry) {
      if (missing_is_error) return err("not found on Drive: " + path);
      return Stream();
    }
    auto request = drive_request(ctx_, "GET", ctx_.api_base + "/files/" + (*entry)->id + "?alt=media");
    auto stream = google::drive_open(ctx_, request);
    if (!stream) return stream.take_error();
    const long status = (*stream)->status();
    if (ok_status(status)) return std::make_unique<google::DriveMediaReader>(ctx_, request, std::move(*stream));
    if (status == 404 && pass == 0) {
      // The cached item may have been deleted by another device since the
      // listing: look the path up afresh once.
      cache_erase(path);
      continue;
    }
    // A second 404, this time on a freshly resolved id, counts as a missing file.
    if (status == 404 && !missing_is_error) return Stream();
    // The answer's body goes into the message; if it cannot be read either, the status stands
    // alone.
    auto body = (*stream)->read_rest();
    return err("Drive download failed (" + status_text(status) + "): " + (body ? *body : std::string()));
  }
}

Result<std::optional<std::string>> DriveStore::download(const std::string& path, bool missing_is_error) {
  auto stream = open_download(path, missing_is_error);
  if (!stream) return stream.take_error();
  // A null stream is how open_download reports a missing file when that is not an error.
  if (!*stream) return std::optional<std::string>();
  auto body = (*stream)->read_rest();
  if (!body) return body.take_error();
  return std::optional<std::string>(std::move(*body));
}

Result<std::string> DriveStore::read(const std::string& path) {
  auto r = download(path, true);
  if (!r) return r.take_error();
  // The first star opens the Result and the second the optional. The optional holds a value here,
  // because `true` made a missing file an error.
  return std::move(**r);
}

Result<std::optional<std::string>> DriveStore::read_optional(const std::string& path) { return download(path, false); }

namespace {

// Owns the download and overrides next() alone, so size() and rewind() are those of the base
// class.
class StreamChunks : public sync::ChunkReader {
 public:
  explicit StreamChunks(std::unique_ptr<google::DriveMediaReader> stream) : stream_(std::move(stream)) {}
  Result<size_t> next(char* buf, size_t cap) override { return stream_->read(buf, cap); }

 private:
  std::unique_ptr<google::DriveMediaReader> stream_;
};

// A source of known size that can start over, as an upload body.
class ChunkBody : public google::BodySource {
 public:
  // An unknown size would read as 0, so the source must know its size; write_chunks_if makes sure
  // of it. The source is held by reference and must outlive this object.
  explicit ChunkBody(sync::ChunkReader& from) : from_(from), size_(from.size().value_or(0)) {}
  uint64_t size() const override { return size_; }
  Status rewind() override {
    if (!from_.rewind()) return err("the content cannot be read again from its start");
    return {};
  }
  Result<size_t> read(char* buf, size_t cap) override { return from_.next(buf, cap); }

 private:
  sync::ChunkReader& from_;
  uint64_t size_;
};

// The pieces of a source that cannot start over, kept in an unnamed file, so
// that an attempt tried again sends the same bytes.
class SpooledChunks : public sync::ChunkReader {
 public:
  static Result<std::unique_ptr<SpooledChunks>> from(sync::ChunkReader& source) {
    auto path = create_private_temp_file("drive-upload-", ".part");
    if (!path) return path.take_error();
    // The name is removed when this function returns, while the open descriptor keeps the data
    // until it is closed. Nothing is left to clean up afterwards, even if the process dies.
    ScopedRemove remove(*path);
    UniqueFd fd = open_fd(*path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd.get() < 0) return err(last_os_error());
    uint64_t size = 0;
    std::string buf(sync::kCopyChunkBytes, '\0');
    for (;;) {
      auto n = source.next(buf.data(), buf.size());
      if (!n) return n.take_error();
      // A read of zero bytes marks the end of the source, and next() below keeps the same
      // convention.
      if (*n == 0) break;
      if (!write_all_fd(fd.get(), std::string_view(buf.data(), *n))) return err(last_os_error());
      size += *n;
    }
    // The constructor is private, so make_unique cannot call it.
    std::unique_ptr<SpooledChunks> out(new SpooledChunks(std::move(fd), size));
    // Writing left the file offset at the end, and reading uses the same offset.
    if (!out->rewind()) return err(last_os_error());
    return out;
  }
  Result<size_t> next(char* buf, size_t cap) override {
    for (;;) {
      ssize_t n = ::read(fd_.get(), buf, cap);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return err(last_os_error());
    }
  }
  std::optional<uint64_t> size() const override { return size_; }
  bool rewind() override { return ::lseek(fd_.get(), 0, SEEK_SET) == 0; }

 private:
  SpooledChunks(UniqueFd fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}
  UniqueFd fd_;
  uint64_t size_;
};

// md5_hex of everything the source gives from its start.
Result<std::string> hash_body(google::BodySource& body) {
  // An earlier upload attempt may have read part of the source, so hashing starts over. The source
  // is left at its end.
  if (auto st = body.rewind(); !st) return st.take_error();
  sync::Md5Stream md5;
  std::string buf(sync::kCopyChunkBytes, '\0');
  for (;;) {
    auto n = body.read(buf.data(), buf.size());
    if (!n) return n.take_error();
    if (*n == 0) return md5.hex();
    md5.update(std::string_view(buf.data(), *n));
  }
}

}  // namespace

Result<std::unique_ptr<sync::ChunkReader>> DriveStore::open_chunks(const std::string& path) {
  auto stream = open_download(path, true);
  if (!stream) return stream.take_error();
  // The stream is not null here, since a missing file was asked to be an error.
  return std::unique_ptr<sync::ChunkReader>(std::make_unique<StreamChunks>(std::move(*stream)));
}

Result<bool> DriveStore::write_chunks_if(const std::string& path, sync::ChunkReader& from, const sync::Expected& expect,
                                         std::string& hash) {
  // Compared before the source is touched, so a refused write neither reads nor spools anything.
  // False means that the content on Drive is not the expected one and nothing was written.
  if (expect.kind != sync::Expected::Kind::Anything) {
    if (auto st = sync::check_store_path(path); !st) return st.take_error();
    auto current = current_md5(path);
    if (!current) return current.take_error();
    if (!expect.matches(*current)) return false;
  }
  // Declared out here because `body` refers to it until write_checked returns.
  std::unique_ptr<SpooledChunks> spooled;
  sync::ChunkReader* source = &from;
  // An upload needs the size in advance and must be able to send the bytes again, so a source
  // lacking either is spooled first. For the others this rewind also makes sure that the upload
  // starts at the first byte.
  if (!from.size() || !from.rewind()) {
    auto s = SpooledChunks::from(from);
    if (!s) return s.take_error();
    spooled = std::move(*s);
    source = spooled.get();
  }
  ChunkBody body(*source);
  // The expectation goes along because another device may create the file between the check above
  // and the upload.
  return write_checked(path, body, &expect, &hash);
}

// Three answers must be kept apart: no value for a missing path or a folder, an empty text for a
// file that has no checksum on Drive (Google's own document types have none), and otherwise the
// checksum. A 404 drops the cached id and looks once more; a second one means missing.
Result<std::optional<std::string>> DriveStore::current_md5(const std::string& path) {
  for (int pass = 0; pass < 2; ++pass) {
    auto entry = resolve_path(path);
    if (!entry) return entry.take_error();
    if (!*entry || (*entry)->isFolder) return std::optional<std::string>();
    auto resp =
        drive_send(ctx_, drive_request(ctx_, "GET", ctx_.api_base + "/files/" + (*entry)->id + "?fields=md5Checksum"));
    if (!resp) return resp.take_error();
    if (resp->status == 404) {
      cache_erase(path);
      continue;
    }
    if (!ok_status(resp->status)) return err("Drive lookup failed (" + status_text(resp->status) + "): " + resp->body);
    auto meta = google::decode_upload_resp(resp->body);
    if (!meta) return meta.take_error();
    return std::optional<std::string>(meta->md5Checksum.value_or(""));
  }
  return std::optional<std::string>();
}

Result<std::string> DriveStore::content_hash(const std::string& path) {
  if (auto st = sync::check_store_path(path); !st) return st.take_error();
  auto current = current_md5(path);
  if (!current) return current.take_error();
  if (!*current) return err("not found on Drive: " + path);
  // Drive's own checksum spares a download; without one the base class works out the hash.
  if (!(*current)->empty()) return std::move(**current);
  return SyncStore::content_hash(path);
}

Status DriveStore::write(const std::string& path, std::string_view bytes) {
  google::StringBody body(bytes);
  auto done = write_checked(path, body, nullptr);
  if (!done) return done.take_error();
  return {};
}

// Replaces the file at a known id, or else makes the missing parent folders and then the file.
// `expect` is used only on the second way, when a file of that name turns up that this call did
// not make; existing content has to be compared by the caller beforehand. False comes back only
// from that case, so without an expectation the result is true or an error.
Result<bool> DriveStore::write_checked(const std::string& path, google::BodySource& content,
                                       const sync::Expected* expect, std::string* hash) {
  if (auto st = sync::check_store_path(path); !st) return st.take_error();
  auto entry = resolve_path(path);
  if (!entry) return entry.take_error();
  // A folder of the same path does not block the write: Drive allows both under one name, so the
  // code goes on to make the file.
  if (*entry && !(*entry)->isFolder) {
    long status = 0;
    auto up = google::drive_upload_media(ctx_, (*entry)->id, content, &status, hash);
    if (up) return true;
    // Only a 404 leads on to a new file. After any other failure the item may still exist, and
    // making another would leave two of one name.
    if (status != 404) return up.take_error();
    // The item was deleted on Drive since it was cached: make the file anew.
    cache_erase(path);
  }

  auto [parent_path, name] = split_parent(path);
  std::string parent = folder_id_;
  if (!parent_path.empty()) {
    std::string acc;
    for (auto& part : split_path_segments(parent_path)) {
      // For "notes/2024/a.md", `acc` becomes "notes" and then "notes/2024". Each is taken from the
      // cache or ensured on Drive, and its id is the parent for the next step.
      acc = acc.empty() ? part : acc + "/" + part;
      std::optional<std::string> cached;
      {
        std::lock_guard lock(mu_);
        if (auto it = cache_.find(acc); it != cache_.end()) cached = it->second.id;
      }
      if (cached) {
        parent = *cached;
        continue;
      }
      auto id = google::drive_ensure_folder(ctx_, parent, part, true);
      if (!id) return id.take_error();
      // Cached so that the next file written to this folder needs no request for it.
      cache_put(acc, DriveCacheEntry{*id, 0, true});
      parent = *id;
    }
  }
  bool created = false;
  // The same helper as for folders, here asked for a file; `created` tells whether this call made
  // it or found it there.
  auto file_id = google::drive_ensure_folder(ctx_, parent, name, false, &created);
  if (!file_id) return file_id.take_error();
  if (!created && expect && expect->kind != sync::Expected::Kind::Anything) {
    // Another device made a file of this name meanwhile, and the oldest is
    // kept: it is replaced only when it holds what the plan expected (or
    // these very bytes); else it stays, and the next run sees both sides
    // differ and keeps both contents.
    auto resp =
        drive_send(ctx_, drive_request(ctx_, "GET", ctx_.api_base + "/files/" + *file_id + "?fields=md5Checksum"));
    if (!resp) return resp.take_error();
    if (!ok_status(resp->status)) return err("Drive lookup failed (" + status_text(resp->status) + "): " + resp->body);
    auto meta = google::decode_upload_resp(resp->body);
    if (!meta) return meta.take_error();
    const std::string theirs = meta->md5Checksum.value_or("");
    if (!expect->matches(theirs)) {
      // Hashing reads the whole content, so it is left until the expectation has failed. Equal
      // bytes are no conflict, and the write goes on.
      auto mine = hash_body(content);
      if (!mine) return mine.take_error();
      if (theirs != *mine) return false;
    }
  }
  auto up = google::drive_upload_media(ctx_, *file_id, content, nullptr, hash);
  if (!up) return up.take_error();
  // Recorded only after the upload succeeded; after a failure the next call looks the path up on
  // Drive.
  cache_put(path, DriveCacheEntry{*file_id, 0, false});
  return true;
}

// Finds every file of this name in the parent, duplicates included, and leaves out folders, so a
// delete does not take a folder with it. No value means that the parent is missing or, without
// checksums, that the query was refused; an empty list means that the parent is there but holds no
// such file.
Result<std::optional<std::vector<DriveStore::Item>>> DriveStore::items_at(const std::string& path, bool with_md5) {
  using Out = std::optional<std::vector<Item>>;
  auto [parent_path, name] = split_parent(path);
  std::string parent = folder_id_;
  if (!parent_path.empty()) {
    auto p = resolve_path(parent_path);
    if (!p) return p.take_error();
    if (!*p) return Out();
    parent = (*p)->id;
  }
  const std::string q =
      "name='" + google::escape_drive_query(name) + "' and '" + parent + "' in parents and trashed=false";
  const std::string fields = with_md5 ? "files(id,name,mimeType,md5Checksum)" : "files(id,name,mimeType)";
  const std::string url =
      ctx_.api_base + "/files?spaces=drive&fields=" + percent_encode(fields) + "&q=" + percent_encode(q);
  auto resp = drive_send(ctx_, drive_request(ctx_, "GET", url));
  if (!resp) return resp.take_error();
  if (!ok_status(resp->status)) {
    // A caller asking for checksums is about to decide on them, so a refused query is an error.
    // remove() has another way to go on and gets no value instead.
    if (with_md5) return err("Drive lookup failed (" + status_text(resp->status) + "): " + resp->body);
    return Out();
  }
  auto list = google::decode_list_resp(resp->body);
  if (!list) return list.take_error();
  std::vector<Item> items;
  for (auto& f : list->files)
    if (!google::is_folder_mime(f.mimeType)) items.push_back(Item{f.id, f.mimeType, f.md5Checksum});
  return Out(std::move(items));
}

namespace {

Status delete_file(const google::DriveContext& ctx, const std::string& id) {
  auto resp = drive_send(ctx, drive_request(ctx, "DELETE", ctx.api_base + "/files/" + id));
  if (!resp) return resp.take_error();
  // An item already gone counts as deleted, so a repeated delete succeeds. This request deletes
  // for good, unlike the duplicates in walk(), which go to the trash.
  if (ok_status(resp->status) || resp->status == 404) return {};
  return err("Drive delete failed (" + status_text(resp->status) + "): " + resp->body);
}

}  // namespace

Status DriveStore::remove(const std::string& path) {
  if (auto st = sync::check_store_path(path); !st) return st;
  auto items = items_at(path, false);
  if (!items) return items.take_error();
  if (*items) {
    for (auto& item : **items)
      if (auto st = delete_file(ctx_, item.id); !st) return st;
    // Forgotten only once every copy is deleted. One copy left behind would show up again in the
    // next listing.
    cache_erase(path);
    return {};
  }
  // The parent could not be found or queried: try the path itself.
  auto entry = resolve_path(path);
  if (!entry) return entry.take_error();
  // Nothing at the path, or a folder there, leaves nothing to delete and is a success.
  if (!*entry || (*entry)->isFolder) return {};
  if (auto st = delete_file(ctx_, (*entry)->id); !st) return st;
  cache_erase(path);
  return {};
}

Result<bool> DriveStore::remove_if(const std::string& path, const sync::Expected& expect) {
  if (expect.kind == sync::Expected::Kind::Anything) {
    auto st = remove(path);
    if (!st) return st.take_error();
    return true;
  }
  if (auto st = sync::check_store_path(path); !st) return st.take_error();
  auto items = items_at(path, true);
  if (!items) return items.take_error();
  // With no file there, the answer is whether the expectation accepts a missing one.
  if (!*items || (*items)->empty()) return expect.matches(std::nullopt);
  // Deleted only when every copy still holds the content the plan saw: a
  // file changed on Drive since the listing is kept.
  for (auto& item : **items)
    if (!expect.matches(item.md5.value_or(""))) return false;
  // A loop of its own, so that a mismatch in the last copy is found before the first one is
  // deleted.
  for (auto& item : **items)
    if (auto st = delete_file(ctx_, item.id); !st) return st.take_error();
  cache_erase(path);
  return true;
}

Result<bool> DriveStore::write_if(const std::string& path, std::string_view bytes, const sync::Expected& expect) {
  if (expect.kind != sync::Expected::Kind::Anything) {
    if (auto st = sync::check_store_path(path); !st) return st.take_error();
    auto current = current_md5(path);
    if (!current) return current.take_error();
    // The same early check as in write_chunks_if; write_checked compares again only if a file
    // appears where it meant to make one.
    if (!expect.matches(*current)) return false;
  }
  google::StringBody body(bytes);
  return write_checked(path, body, &expect);
}

// ---- change position ----

void DriveStore::take_change_position() {
  {
    std::lock_guard lock(mu_);
    // Runs once per store, and without a token path it sends no request.
    if (position_taken_ || !changes_token_path_) return;
  }
  std::optional<std::string> pos;
  auto resp =
      drive_send(ctx_, drive_request(ctx_, "GET", ctx_.api_base + "/changes/startPageToken?fields=startPageToken"));
  // A failed request leaves `pos` empty but still counts as taken. A later try could fall after
  // the listing and hide changes made in between.
  if (resp && ok_status(resp->status))
    if (auto tok = google::decode_tok_resp(resp->body); tok && tok->startPageToken) pos = tok->startPageToken;
  std::lock_guard lock(mu_);
  // The lock was released during the request, so another thread may have stored its position
  // meanwhile; the first one stays.
  if (!position_taken_) {
    position_taken_ = true;
    position_ = std::move(pos);
  }
}

// Asks Drive what happened since the position an earlier run saved. Whatever cannot be read,
// parsed or fetched gives Unknown instead of an error, so Unchanged is answered only on Drive's
// clear word.
sync::RemoteChange DriveStore::remote_unchanged() {
  using sync::RemoteChange;
  if (!changes_token_path_) return RemoteChange::Unknown;
  // The position that this run will save is taken before anything is
  // listed, so a change made while the run lists or copies is seen next time.
  take_change_position();
  auto text = read_file(*changes_token_path_);
  if (!text || !is_valid_utf8(*text)) return RemoteChange::Unknown;
  std::string tok;
  auto saved = parse_json_strict(*text);
  // A bare token such as 1234 is valid JSON by itself, so only an object counts as the newer form.
  if (saved && saved->is_object()) {
    auto folder = saved->find("folderId");
    auto token = saved->find("token");
    if (folder == saved->end() || token == saved->end() || !folder->is_string() || !token->is_string())
      return RemoteChange::Unknown;
    // A position saved for another Drive folder says nothing about this one.
    if (folder->get<std::string>() != folder_id_) return RemoteChange::Unknown;
    tok = token->get<std::string>();
  } else {
    // Older versions kept the bare token text. It names a position in the
    // changes of the whole Drive, so it holds for any folder: no changes
    // since it means none in this folder either.
    tok = *text;
  }
  while (!tok.empty() && std::isspace(static_cast<unsigned char>(tok.back()))) tok.pop_back();
  while (!tok.empty() && std::isspace(static_cast<unsigned char>(tok.front()))) tok.erase(tok.begin());
  // Blanks or control characters inside the token show that the file does not hold one.
  if (tok.empty() || std::any_of(tok.begin(), tok.end(), [](unsigned char c) { return c < 0x21 || c == 0x7f; }))
    return RemoteChange::Unknown;
  // One page is enough, since what matters is whether there is any change, not which.
  const std::string url = ctx_.api_base + "/changes?spaces=drive&pageSize=50&pageToken=" + percent_encode(tok) +
                          "&fields=" + percent_encode("changes(fileId),nextPageToken,newStartPageToken");
  auto resp = drive_send(ctx_, drive_request(ctx_, "GET", url));
  if (!resp) return RemoteChange::Unknown;
  // Drive no longer accepts this position, so the file goes and the next run does not ask with it
  // again.
  if (resp->status == 410) {
    std::error_code ec;
    std::filesystem::remove(*changes_token_path_, ec);
    return RemoteChange::Unknown;
  }
  if (!ok_status(resp->status)) return RemoteChange::Unknown;
  auto page = google::decode_changes_resp(resp->body);
  if (!page) return RemoteChange::Unknown;
  // The changes cover the whole Drive, so one outside this folder also gives Changed. A further
  // page counts as a change even when this one is empty.
  return page->changes.empty() && !page->nextPageToken ? RemoteChange::Unchanged : RemoteChange::Changed;
}

void DriveStore::save_change_token() {
  if (!changes_token_path_) return;
  std::optional<std::string> pos;
  {
    std::lock_guard lock(mu_);
    pos = position_;
  }
  // Without a new position the saved file stays. Its older position is still valid and merely
  // covers a longer span of changes.
  if (!pos) return;
  Json j = Json::object();
  // Stored with the token so that remote_unchanged() can refuse a position saved for another
  // folder.
  j["folderId"] = folder_id_;
  j["token"] = *pos;
  (void)write_file_atomic(*changes_token_path_, dump_json(j));
}

// ---- lock files ----

Result<std::vector<sync::LockFile>> DriveStore::list_locks() {
  const std::string q =
      std::string("name='") + sync::kLockFileName + "' and '" + folder_id_ + "' in parents and trashed=false";
  const std::string url = ctx_.api_base + "/files?spaces=drive&fields=" + percent_encode("files(id,modifiedTime)") +
                          "&q=" + percent_encode(q);
  auto resp = drive_send(ctx_, drive_request(ctx_, "GET", url));
  if (!resp) return resp.take_error();
  // A listing that failed is not "nobody holds the lock": taking the lock on
  // that answer would let two devices run at once.
  if (!ok_status(resp->status)) return err("Drive lock listing failed (" + status_text(resp->status) + ")");
  std::vector<sync::LockFile> locks;
  auto rows = google::decode_lock_rows(resp->body);
  if (!rows) return rows.take_error();
  for (auto& row : *rows) {
    sync::LockFile lock;
    lock.id = row.id;
    // A lock whose text cannot be fetched is still listed, with empty text, so that its holder is
    // not overlooked.
    auto body = drive_send(ctx_, drive_request(ctx_, "GET", ctx_.api_base + "/files/" + row.id + "?alt=media"));
    if (body && ok_status(body->status)) lock.text = to_utf8_lossy(body->body);
    lock.modifiedMs = row.modifiedTime ? parse_rfc3339_ms(*row.modifiedTime).value_or(0) : 0;
    locks.push_back(std::move(lock));
  }
  return locks;
}

Status DriveStore::write_lock(const std::string& text) {
  Json meta = Json::object();
  meta["name"] = sync::kLockFileName;
  meta["parents"] = Json::array({folder_id_});
  // Sent once: a lost answer must not leave a second lock file behind.
  auto resp = ctx_.http->send(
      drive_request(ctx_, "POST", ctx_.api_base + "/files?fields=id", dump_json(meta), "application/json"));
  if (!resp) return resp.take_error();
  if (!ok_status(resp->status)) return err("Drive lock create failed (" + status_text(resp->status) + ")");
  auto id = google::decode_id_resp(resp->body);
  if (!id) return id.take_error();
  // The file exists before its text arrives, so list_locks() on another device can briefly see
  // this lock with empty text.
  return google::drive_upload_media(ctx_, id->id, text);
}

Status DriveStore::remove_lock(const std::string& id) {
  // The id becomes part of the address, where a slash or question mark would turn this into a
  // different request.
  if (!google::is_url_safe_id(id)) return err("Drive file identifier is not valid: " + id);
  auto resp = drive_send(ctx_, drive_request(ctx_, "DELETE", ctx_.api_base + "/files/" + id));
  if (!resp) return resp.take_error();
  // A lock that is already gone is the wanted state, so 404 is a success.
  if (ok_status(resp->status) || resp->status == 404) return {};
  return err("Drive lock delete failed (" + status_text(resp->status) + ")");
}

}  // namespace zudoze::drive
