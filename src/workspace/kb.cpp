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
#include <utility>

#include "common/fs.h"
#include "common/spread.h"
#include "common/text.h"
#include "workspace/files.h"
#include "workspace/text.h"
#include "common/timestamp.h"

namespace zudoze::workspace {

namespace {

// The one list of an entry's fields, for both writers below.
template <class Fields>
void entry_fields(Fields& f, const KbListEntry& e) {
  f.field("path", e.path);
  f.field("filename", e.filename);
  f.field("title", e.title);
  f.field("tags", e.tags);
  f.field("type", e.type);
  f.field("status", e.status);
  f.field("createdMs", e.created_ms);
  f.field("updatedMs", e.updated_ms);
  if (e.snippet) f.field("snippet", *e.snippet);
  if (e.score) f.field("score", *e.score);
}

}  // namespace

void to_json(Json& j, const KbListEntry& e) {
  JsonFields f(j);
  entry_fields(f, e);
}

namespace {

void append_entry_json(std::string& out, const KbListEntry& e) {
  JsonTextFields f(out);
  entry_fields(f, e);
  f.close();
}

// The most threads a large answer is built on; the window waits for it.
size_t helper_limit() { return spread_limit(8); }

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
      const int sub = open_fd_at(::dirfd(dir), ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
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
    const UniqueFd closer = f.folder ? open_fd_at(f.folder->fd, f.open_path.c_str() + f.open_name_at, kFlags)
                                     : open_fd(f.open_path, kFlags);
    const int fd = closer.get();
    if (fd < 0) return std::nullopt;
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
    const uint64_t file_modified = mtime_ok ? timespec_ms(sx.stx_mtime) : 0;
    const bool btime_ok = (sx.stx_mask & STATX_BTIME) && sx.stx_btime.tv_sec >= 0;
    const uint64_t file_created = btime_ok ? timespec_ms(sx.stx_btime) : file_modified;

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

// How an answer is ordered: newest first, or best match first and newest
// among equal scores; equal ones keep walk order.
enum class EntryOrder { Newest, BestMatch };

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
  const int fd = open_fd(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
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
  // This thread reads too once the walk is done, and takes over the readers
  // no pool thread was free for.
  TaskGroup readers;
  WalkSink sink{queue,
                [&] {
                  const size_t files = queue.added();
                  while (readers.size() + 1 < limit && readers.size() * 32 < files)
                    readers.run([&work, slot = readers.size() + 1] { work(slot); });
                },
                {}};
  std::string open_path = root, path = root;
  Status walked = collect(fd, open_path, path, sink);
  sink.flush();
  queue.finish();
  if (walked) work(0);
  readers.wait();
  if (!walked) return std::move(walked).take_error();

  // Sorted on copies of what is compared, side by side: comparing through
  // the entries would reach all over memory for every comparison.
  struct Key {
    int64_t score;
    uint64_t updated_ms;
    size_t index;
    const KbListEntry* entry;
  };
  std::vector<Key> order;
  size_t total = 0;
  for (const auto& f : scan.found) total += f.size();
  order.reserve(total);
  const bool by_score = before == EntryOrder::BestMatch;
  for (const auto& f : scan.found)
    for (const auto& [index, e] : f) order.push_back({by_score ? e.score.value_or(0) : 0, e.updated_ms, index, &e});
  std::sort(order.begin(), order.end(), [](const Key& a, const Key& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.updated_ms != b.updated_ms) return a.updated_ms > b.updated_ms;
    return a.index < b.index;
  });
  scan.order.reserve(order.size());
  for (const Key& k : order) scan.order.push_back(k.entry);
  return scan;
}

// The scan of kb_search: the plain list for a blank query.
Result<Scan> search_scan(const std::string& root, std::string_view query) {
  const std::string q = unicode_lower(trim_white_space(query));
  if (q.empty()) return scan_kb_entries(root, std::nullopt, EntryOrder::Newest);
  return scan_kb_entries(root, std::string_view(q), EntryOrder::BestMatch);
}

}  // namespace

Result<std::vector<KbListEntry>> kb_list(const std::string& root) {
  auto scan = scan_kb_entries(root, std::nullopt, EntryOrder::Newest);
  if (!scan) return std::move(scan).take_error();
  return scan->take();
}

Result<std::vector<KbListEntry>> kb_search(const std::string& root, std::string_view query) {
  auto scan = search_scan(root, query);
  if (!scan) return std::move(scan).take_error();
  return scan->take();
}

Result<std::string> kb_list_json(const std::string& root) {
  auto scan = scan_kb_entries(root, std::nullopt, EntryOrder::Newest);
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
  // Knowledge Base entries count from "-2", and a name without an extension
  // still gets ".md" on the numbered ones.
  UniqueFd out;
  auto chosen = create_free_name(root, name, NameParts{stem, ext}, 2, 0666, out);
  if (!chosen) return std::move(chosen).take_error();
  const std::string path = full(*chosen);
  int e = 0;
  if (!write_all_fd(out.get(), content)) e = errno;
  if (e == 0 && ::fsync(out.get()) != 0) e = errno;
  out.reset();
  if (e != 0) {
    ::unlink(path.c_str());
    return err(os_error_text(e));
  }
  return path;
}

}  // namespace zudoze::workspace
