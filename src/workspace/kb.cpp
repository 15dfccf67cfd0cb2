#include "workspace/kb.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "common/fs.h"
#include "common/text.h"
#include "workspace/files.h"
#include "workspace/text.h"
#include "workspace/timestamp.h"

namespace zudoze::workspace {

void to_json(Json& j, const KbListEntry& e) {
  j = Json::object();
  j["path"] = e.path;
  j["filename"] = e.filename;
  j["title"] = e.title;
  j["tags"] = e.tags;
  j["type"] = e.type;
  j["status"] = e.status;
  j["createdMs"] = e.created_ms;
  j["updatedMs"] = e.updated_ms;
  if (e.snippet) j["snippet"] = *e.snippet;
  if (e.score) j["score"] = *e.score;
}

namespace {

void append_entry_json(std::string& out, const KbListEntry& e) {
  out.append("{\"path\":");
  append_json_string(out, e.path);
  out.append(",\"filename\":");
  append_json_string(out, e.filename);
  out.append(",\"title\":");
  append_json_string(out, e.title);
  out.append(",\"tags\":[");
  for (size_t t = 0; t < e.tags.size(); ++t) {
    if (t) out.push_back(',');
    append_json_string(out, e.tags[t]);
  }
  out.append("],\"type\":");
  append_json_string(out, e.type);
  out.append(",\"status\":");
  append_json_string(out, e.status);
  out.append(",\"createdMs\":").append(std::to_string(e.created_ms));
  out.append(",\"updatedMs\":").append(std::to_string(e.updated_ms));
  if (e.snippet) {
    out.append(",\"snippet\":");
    append_json_string(out, *e.snippet);
  }
  if (e.score) out.append(",\"score\":").append(std::to_string(*e.score));
  out.push_back('}');
}

// The most threads a large answer is built on; the window waits for it.
size_t helper_limit() { return std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), 8); }

// Runs `work(i)` for i in [0, n) on up to n threads, this one included.
template <class F>
void run_spread(size_t n, const F& work) {
  std::vector<std::thread> pool;
  for (size_t i = 1; i < n; ++i) {
    try {
      pool.emplace_back([&work, i] { work(i); });
    } catch (const std::system_error&) {
      for (size_t k = i; k < n; ++k) work(k);  // no more threads: this one does the rest
      break;
    }
  }
  work(0);
  for (auto& t : pool) t.join();
}

}  // namespace

namespace {

// The JSON array of `count` entries, the i-th given by `at(i)`. Long lists
// are written in parts on several threads and joined.
template <class At>
std::string entries_json(size_t count, const At& at) {
  constexpr size_t kPerPart = 1024;
  const size_t parts = std::min(helper_limit(), count / kPerPart + 1);
  std::vector<std::string> text(parts);
  run_spread(parts, [&](size_t p) {
    const size_t from = count * p / parts, to = count * (p + 1) / parts;
    std::string& out = text[p];
    out.reserve((to - from) * 320);
    for (size_t i = from; i < to; ++i) {
      if (i) out.push_back(',');
      append_entry_json(out, at(i));
    }
  });
  size_t total = 2;
  for (const auto& t : text) total += t.size();
  std::string out;
  out.reserve(total);
  out.push_back('[');
  for (const auto& t : text) out.append(t);
  out.push_back(']');
  return out;
}

}  // namespace

std::string kb_entries_json(const std::vector<KbListEntry>& entries) {
  return entries_json(entries.size(), [&](size_t i) -> const KbListEntry& { return entries[i]; });
}

namespace {

// Splits off the next line (without its line feed, and without a carriage
// return before it) from `rest`.
std::string_view next_line(std::string_view& rest) {
  const size_t nl = rest.find('\n');
  std::string_view line = rest.substr(0, nl);
  rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

void ascii_lower_in_place(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

bool contains(std::string_view haystack, std::string_view needle) {
  return ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
}

}  // namespace

std::string parse_front_matter_value(std::string_view raw) {
  const std::string_view v = trim_unicode(raw);
  if (!v.empty() && v.front() == '"') {
    auto parsed = nlohmann::json::parse(v, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_string()) return parsed.get<std::string>();
    const size_t b = v.find_first_not_of('"');
    if (b == std::string_view::npos) return {};
    const size_t e = v.find_last_not_of('"');
    return std::string(v.substr(b, e - b + 1));
  }
  return std::string(v);
}

std::vector<std::string> split_front_matter_list(std::string_view raw) {
  std::string_view v = trim_unicode(raw);
  while (!v.empty() && v.front() == '[') v.remove_prefix(1);
  while (!v.empty() && v.back() == ']') v.remove_suffix(1);
  std::vector<std::string> items;
  for (;;) {
    const size_t comma = v.find(',');
    std::string_view piece = trim_unicode(v.substr(0, comma));
    while (!piece.empty() && (piece.front() == '"' || piece.front() == '\'')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == '"' || piece.back() == '\'')) piece.remove_suffix(1);
    if (!piece.empty()) items.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  return items;
}

ParsedEntry parse_entry(std::string_view text, std::string_view default_title) {
  ParsedEntry e;
  e.title = std::string(default_title);
  e.body = text;
  if (text.substr(0, 4) != "---\n") return e;
  const std::string_view rest = text.substr(4);
  std::string_view block;
  bool closed = false;
  for (size_t pos = 0; pos < rest.size();) {
    const size_t nl = rest.find('\n', pos);
    const size_t end = nl == std::string_view::npos ? rest.size() : nl;
    if (rest.substr(pos, end - pos) == "---") {
      block = rest.substr(0, pos);
      e.body = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
      closed = true;
      break;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (!closed) return e;
  std::string key;
  while (!block.empty()) {
    const std::string_view line = next_line(block);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    key.assign(trim_unicode(line.substr(0, colon)));
    ascii_lower_in_place(key);
    const std::string_view raw = line.substr(colon + 1);
    if (key == "title") {
      if (auto v = parse_front_matter_value(raw); !v.empty()) e.title = std::move(v);
    } else if (key == "tags") {
      e.tags = split_front_matter_list(raw);
    } else if (key == "type") {
      if (auto v = parse_front_matter_value(raw); !v.empty()) e.type = std::move(v);
    } else if (key == "status") {
      std::string v = unicode_lower(parse_front_matter_value(raw));
      if (v == "inbox" || v == "curated") e.status = std::move(v);
    } else if (key == "created") {
      e.created = parse_front_matter_value(raw);
    } else if (key == "updated") {
      e.updated = parse_front_matter_value(raw);
    }
  }
  return e;
}

std::optional<SearchHit> score_entry(const ParsedEntry& entry, std::string_view query, std::string& lowered) {
  SearchHit hit;
  const bool title_hit = contains(unicode_lower(entry.title), query);
  if (title_hit) hit.score = 100;
  const std::string* tag_hit = nullptr;
  for (const auto& tag : entry.tags) {
    if (contains(unicode_lower(tag), query)) {
      tag_hit = &tag;
      break;
    }
  }
  if (tag_hit) hit.score += 50;

  // Each matching line counts once: after a hit the search goes on at the
  // next line.
  size_t first_match = std::string::npos;
  const auto count_lines = [&](std::string_view text, auto&& find) {
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t at = find(text, pos);
      if (at == std::string_view::npos) break;
      if (first_match == std::string::npos) first_match = at;
      hit.score += 10;
      const size_t nl = text.find('\n', at);
      if (nl == std::string_view::npos) break;
      pos = nl + 1;
    }
  };
  if (query.find('\n') == std::string_view::npos && !entry.body.empty()) {
    const int base_score = hit.score;
    bool special = false;
    const bool ascii = is_ascii(query);
    if (ascii) {
      // ASCII letters compared without case straight in the text, which then
      // needs no lowered copy (line feeds and positions are the text's own).
      count_lines(entry.body,
                  [&](std::string_view t, size_t from) { return find_ascii_nocase(t, query, from, special); });
    }
    if (!ascii || (special && query.find_first_of("ik") != std::string_view::npos)) {
      // Other letters, or a KELVIN SIGN or U+0130 that may lower into an
      // ASCII match: the body is lower-cased once as a whole.
      hit.score = base_score;
      first_match = std::string::npos;
      if (ascii)
        lower_for_ascii_search(entry.body, lowered);
      else
        unicode_lower_into(entry.body, lowered);
      count_lines(lowered, [&](std::string_view t, size_t from) {
        const void* found = ::memmem(t.data() + from, t.size() - from, query.data(), query.size());
        return found ? static_cast<size_t>(static_cast<const char*>(found) - t.data()) : std::string_view::npos;
      });
      if (first_match != std::string::npos)
        first_match = static_cast<size_t>(std::count(lowered.data(), lowered.data() + first_match, '\n'));
    } else if (first_match != std::string::npos) {
      first_match = static_cast<size_t>(std::count(entry.body.data(), entry.body.data() + first_match, '\n'));
    }
  }
  if (hit.score == 0) return std::nullopt;

  if (first_match != std::string::npos) {
    // first_match is now the matching line's index: lower-casing keeps line feeds.
    size_t line_index = first_match;
    std::string_view rest = entry.body;
    while (line_index--) rest.remove_prefix(rest.find('\n') + 1);
    const std::string_view line = next_line(rest);
    hit.snippet = std::string(first_chars(trim_unicode(line), 120));
  } else if (title_hit) {
    hit.snippet = entry.title;
  } else {
    hit.snippet = "#" + *tag_hit;
  }
  return hit;
}

namespace {

uint64_t statx_ms(const struct statx_timestamp& t) {
  return static_cast<uint64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// One entry file found by the walk: the path to open (the folder's bytes)
// and the path to show (names that are not UTF-8 with U+FFFD).
//
// A file is opened by its name in its folder, which is kept open while
// files of it wait to be read (fewer path lookups in the kernel); past a
// number of folders held, by its full path.
struct FolderFd {
  explicit FolderFd(int fd) : fd(fd) { ++open_count; }
  ~FolderFd() {
    ::close(fd);
    --open_count;
  }
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  const int fd;
  static constexpr int kMaxOpen = 128;
  static inline std::atomic<int> open_count{0};
};

struct EntryFile {
  std::string open_path;
  std::string path;
  size_t name_at;  // where the file name begins in `path`
  std::shared_ptr<FolderFd> folder;
  size_t open_name_at;  // where the file name begins in `open_path`
};

// Entry files passed from the walk, which adds them in walk order, to the
// readers, which take them in small batches while the walk goes on.
class FileQueue {
 public:
  void add(std::vector<EntryFile>& batch) {
    {
      std::lock_guard lock(mu_);
      for (auto& f : batch) files_.push_back(std::move(f));
    }
    batch.clear();
    cv_.notify_all();
  }
  void finish() {
    {
      std::lock_guard lock(mu_);
      done_ = true;
    }
    cv_.notify_all();
  }
  size_t added() {
    std::lock_guard lock(mu_);
    return files_.size();
  }
  // Up to `max` files not taken yet, each with its place in the walk; none
  // once the walk is over and every file was taken.
  void take(std::vector<std::pair<size_t, EntryFile*>>& out, size_t max) {
    out.clear();
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return done_ || taken_ < files_.size(); });
    for (; taken_ < files_.size() && out.size() < max; ++taken_) out.emplace_back(taken_, &files_[taken_]);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<EntryFile> files_;  // a deque: what was taken stays in place
  size_t taken_ = 0;
  bool done_ = false;
};

// The walk's output: files gathered a few at a time, then handed on.
struct WalkSink {
  FileQueue& queue;
  std::function<void()> on_flush;
  std::vector<EntryFile> batch;
  void flush() {
    queue.add(batch);
    on_flush();
  }
  void push(EntryFile f) {
    batch.push_back(std::move(f));
    if (batch.size() == 64) flush();
  }
};

// Lists the folder `fd` (closed here) depth first, in listing order.
Status collect(int fd, std::string& open_path, std::string& path, WalkSink& out) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  const size_t open_len = open_path.size(), path_len = path.size();
  std::shared_ptr<FolderFd> folder;  // made for the folder's first entry
  bool folder_tried = false;
  const auto append = [&](std::string_view raw) {
    if (open_path.empty() || open_path.back() != '/') open_path.push_back('/');
    open_path.append(raw);
    if (path.empty() || path.back() != '/') path.push_back('/');
    if (is_valid_utf8(raw))
      path.append(raw);
    else
      path.append(to_utf8_lossy(raw));
  };
  for (;;) {
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) return err(last_os_error());
      break;
    }
    const std::string_view raw(ent->d_name);
    if (raw == "." || raw == "..") continue;
    unsigned char type = ent->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (raw.front() == '.' || raw.front() == '_') continue;
      const int sub = ::openat(::dirfd(dir), ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) return err(last_os_error());
      append(raw);
      Status s = collect(sub, open_path, path, out);
      open_path.resize(open_len);
      path.resize(path_len);
      if (!s) return s;
      continue;
    }
    // Links are skipped; so are pipes, sockets and devices, which would
    // block or mean nothing as notes.
    if (type != DT_REG || raw.size() < 3) continue;
    const std::string_view ext = raw.substr(raw.size() - 3);
    if (ext[0] != '.' || (ext[1] | 0x20) != 'm' || (ext[2] | 0x20) != 'd') continue;
    if (!folder_tried) {
      folder_tried = true;
      if (FolderFd::open_count.load() < FolderFd::kMaxOpen) {
        const int dup = ::fcntl(::dirfd(dir), F_DUPFD_CLOEXEC, 0);
        if (dup >= 0) folder = std::make_shared<FolderFd>(dup);
      }
    }
    append(raw);
    out.push({open_path, path, path_len + (path[path_len] == '/' ? 1 : 0), folder, open_path.size() - raw.size()});
    open_path.resize(open_len);
    path.resize(path_len);
  }
  return {};
}

// Reads entries with buffers kept from file to file.
class EntryReader {
 public:
  explicit EntryReader(std::optional<std::string_view> query) : query_(query) {}

  // The entry's record; none when it cannot be read, is not UTF-8, or (with
  // a query) does not match.
  std::optional<KbListEntry> read(const EntryFile& f) {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = f.folder ? ::openat(f.folder->fd, f.open_path.c_str() + f.open_name_at, kFlags)
                            : ::open(f.open_path.c_str(), kFlags);
    if (fd < 0) return std::nullopt;
    const UniqueFd closer(fd);
    // One metadata call on the open file gives its size and both times.
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_BTIME, &sx) != 0)
      return std::nullopt;
    if (!S_ISREG(sx.stx_mode)) return std::nullopt;
    size_t len = 0;
    if (buf_.size() < sx.stx_size + 1) buf_.resize(sx.stx_size + 1);
    for (;;) {
      if (len == buf_.size()) buf_.resize(buf_.size() * 2);
      const ssize_t n = ::read(fd, buf_.data() + len, buf_.size() - len);
      if (n < 0) {
        if (errno == EINTR) continue;
        return std::nullopt;
      }
      if (n == 0) break;
      len += static_cast<size_t>(n);
      // A read that stops short at the size just seen is the end: no second
      // call to be told so.
      if (len == sx.stx_size && len < buf_.size()) break;
    }
    std::string_view text(buf_.data(), len);
    if (!is_valid_utf8(text)) return std::nullopt;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (std::memchr(text.data(), '\r', text.size())) {
      norm_.clear();
      norm_.reserve(text.size());
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        norm_.push_back(text[i]);
      }
      text = norm_;
    }

    const std::string_view filename = std::string_view(f.path).substr(f.name_at);
    ParsedEntry parsed = parse_entry(text, split_name(filename).stem);

    std::optional<SearchHit> hit;
    if (query_) {
      hit = score_entry(parsed, *query_, lowered_);
      if (!hit) return std::nullopt;
    }

    // Creation time where the file system records it, else the last write;
    // times before 1970 fall back the same way.
    const bool mtime_ok = sx.stx_mtime.tv_sec >= 0;
    const uint64_t file_modified = mtime_ok ? statx_ms(sx.stx_mtime) : 0;
    const bool btime_ok = (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec >= 0;
    const uint64_t file_created = btime_ok ? statx_ms(sx.stx_btime) : file_modified;

    KbListEntry e;
    e.path = f.path;
    e.filename = std::string(filename);
    e.title = std::move(parsed.title);
    e.tags = std::move(parsed.tags);
    e.type = std::move(parsed.type);
    e.status = std::move(parsed.status);
    e.created_ms = parse_rfc3339_ms(parsed.created).value_or(file_created);
    e.updated_ms = parse_rfc3339_ms(parsed.updated).value_or(file_modified);
    if (hit) {
      e.snippet = std::move(hit->snippet);
      e.score = hit->score;
    }
    return e;
  }

 private:
  std::optional<std::string_view> query_;
  std::string buf_;
  std::string norm_;
  std::string lowered_;
};

// "a goes before b" for entries that differ; equal ones keep walk order.
using EntryOrder = bool (*)(const KbListEntry& a, const KbListEntry& b);

// The entries each reader found, and all of them in answer order.
struct Scan {
  std::vector<std::vector<std::pair<size_t, KbListEntry>>> found;
  std::vector<const KbListEntry*> order;

  std::vector<KbListEntry> take() {
    std::vector<KbListEntry> out;
    out.reserve(order.size());
    for (const KbListEntry* e : order) out.push_back(std::move(*const_cast<KbListEntry*>(e)));
    return out;
  }
  std::string json() {
    std::string text = entries_json(order.size(), [&](size_t i) -> const KbListEntry& { return *order[i]; });
    // Many entries are many small blocks to free: each reader's share on its
    // own thread.
    run_spread(found.size(), [&](size_t i) { std::vector<std::pair<size_t, KbListEntry>>().swap(found[i]); });
    return text;
  }
};

Result<Scan> scan_kb_entries(const std::string& root, std::optional<std::string_view> query, EntryOrder before) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return err("KB folder not found: " + root);
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err(last_os_error());

  // The window waits for this answer: entries are read on several threads,
  // each with its own buffers, while the walk is still finding them. A
  // reader joins for every 32 files found, up to the limit.
  const size_t limit = helper_limit();
  Scan scan;
  scan.found.resize(limit);
  FileQueue queue;
  const auto work = [&](size_t slot) {
    EntryReader reader(query);
    std::vector<std::pair<size_t, EntryFile*>> batch;
    for (;;) {
      queue.take(batch, 8);
      if (batch.empty()) return;
      for (const auto& [index, file] : batch) {
        if (auto e = reader.read(*file)) scan.found[slot].emplace_back(index, std::move(*e));
        file->folder.reset();  // the folder closes after its last file
      }
    }
  };
  std::vector<std::thread> pool;
  WalkSink sink{queue, [&] {
                  const size_t files = queue.added();
                  while (pool.size() + 1 < limit && pool.size() * 32 < files) {
                    try {
                      pool.emplace_back(work, pool.size() + 1);
                    } catch (const std::system_error&) {
                      break;  // fewer readers; this thread reads too once the walk is done
                    }
                  }
                }};
  std::string open_path = root, path = root;
  Status walked = collect(fd, open_path, path, sink);
  sink.flush();
  queue.finish();
  if (walked) work(0);
  for (auto& t : pool) t.join();
  if (!walked) return std::move(walked).take_error();

  std::vector<std::pair<size_t, const KbListEntry*>> order;
  for (const auto& f : scan.found)
    for (const auto& [index, e] : f) order.emplace_back(index, &e);
  std::sort(order.begin(), order.end(), [before](const auto& a, const auto& b) {
    if (before(*a.second, *b.second)) return true;
    if (before(*b.second, *a.second)) return false;
    return a.first < b.first;
  });
  scan.order.reserve(order.size());
  for (const auto& [index, e] : order) scan.order.push_back(e);
  return scan;
}

bool newer(const KbListEntry& a, const KbListEntry& b) { return a.updated_ms > b.updated_ms; }

bool better_match(const KbListEntry& a, const KbListEntry& b) {
  if (*a.score != *b.score) return *a.score > *b.score;
  return a.updated_ms > b.updated_ms;
}

// The scan of kb_search: the plain list for a blank query.
Result<Scan> search_scan(const std::string& root, std::string_view query) {
  const std::string q = unicode_lower(trim_unicode(query));
  if (q.empty()) return scan_kb_entries(root, std::nullopt, newer);
  return scan_kb_entries(root, std::string_view(q), better_match);
}

}  // namespace

Result<std::vector<KbListEntry>> kb_list(const std::string& root) {
  auto scan = scan_kb_entries(root, std::nullopt, newer);
  if (!scan) return std::move(scan).take_error();
  return scan->take();
}

Result<std::vector<KbListEntry>> kb_search(const std::string& root, std::string_view query) {
  auto scan = search_scan(root, query);
  if (!scan) return std::move(scan).take_error();
  return scan->take();
}

Result<std::string> kb_list_json(const std::string& root) {
  auto scan = scan_kb_entries(root, std::nullopt, newer);
  if (!scan) return std::move(scan).take_error();
  return scan->json();
}

Result<std::string> kb_search_json(const std::string& root, std::string_view query) {
  auto scan = search_scan(root, query);
  if (!scan) return std::move(scan).take_error();
  return scan->json();
}

Result<std::string> kb_create(const std::string& root, std::string_view filename, std::string_view content) {
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (ec) return err(os_error_text(ec));
  const std::string name = last_component(filename).value_or("note.md");
  std::string stem = name, ext = "md";
  if (const size_t dot = name.rfind('.'); dot != std::string::npos && dot != 0) {
    stem = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
  const auto full = [&](const std::string& n) {
    std::string p = root;
    if (p.empty() || p.back() != '/') p.push_back('/');
    return p + n;
  };
  std::string candidate = full(name);
  for (uint64_t counter = 2;; ++counter) {
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) {
      // Created only when nothing is there at this moment; a name taken in
      // between by another writer moves on to the next counter.
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        int e = 0;
        if (!write_all_fd(fd, content)) e = errno;
        if (e == 0 && ::fsync(fd) != 0) e = errno;
        ::close(fd);
        if (e != 0) {
          ::unlink(candidate.c_str());
          return err(os_error_text(e));
        }
        return candidate;
      }
      if (errno != EEXIST) return err(last_os_error());
    }
    candidate = full(stem + "-" + std::to_string(counter) + "." + ext);
  }
}

}  // namespace zudoze::workspace
