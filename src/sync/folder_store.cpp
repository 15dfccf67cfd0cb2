#include "sync/folder_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "common/fs.h"
#include "common/text.h"

namespace zudoze::sync {

namespace {

uint64_t to_ms(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}
int64_t to_ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

Result<std::string> read_fd(int fd) {
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

struct Hashed {
  std::string hash;
  uint64_t size = 0;
};

// md5_hex of the file's content, read in bounded pieces.
Result<Hashed> hash_fd(int fd) {
  Md5Stream md5;
  Hashed out;
  std::string buf(kCopyChunkBytes, '\0');
  while (true) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    md5.update(std::string_view(buf.data(), static_cast<size_t>(n)));
    out.size += static_cast<uint64_t>(n);
  }
  out.hash = md5.hex();
  return out;
}

class FdChunks : public ChunkReader {
 public:
  explicit FdChunks(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  Result<size_t> next(char* buf, size_t cap) override {
    while (true) {
      ssize_t n = ::read(fd_.get(), buf, cap);
      if (n >= 0) return static_cast<size_t>(n);
      if (errno != EINTR) return err(last_os_error());
    }
  }
  std::optional<uint64_t> size() const override { return size_; }
  bool rewind() override { return size_ && ::lseek(fd_.get(), 0, SEEK_SET) == 0; }

 private:
  UniqueFd fd_;
  std::optional<uint64_t> size_;
};

// Flushing: up to this many files written since the last flush are flushed
// one by one, on up to kFlushThreads threads at once.
constexpr size_t kFlushEachFileMax = 1024;
constexpr size_t kFlushThreads = 8;

// The folder of a relative path, "" for the root.
std::string folder_of(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

std::string part_suffix() {
  static std::atomic<uint64_t> counter{0};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08x-%016llx", static_cast<unsigned>(::getpid()),
                static_cast<unsigned long long>(counter.fetch_add(1)));
  return buf;
}

}  // namespace

FolderStore::FolderStore(std::filesystem::path root, std::filesystem::path hash_cache)
    : root_(std::move(root)), cache_file_(std::move(hash_cache)) {}

// Cache file: one line per file, "hash size mtime_ns ctime_ns inode path".
FolderStore::~FolderStore() {
  try {
    std::lock_guard<std::mutex> g(mu_);
    if (cache_file_.empty() || !cache_dirty_) return;
    std::string text;
    text.reserve(seen_.size() * 96);
    for (auto& [path, s] : seen_) {
      if (!s.settled || path.find('\n') != std::string::npos) continue;
      text += s.hash + ' ' + std::to_string(s.size) + ' ' + std::to_string(s.mtime_ns) + ' ' +
              std::to_string(s.ctime_ns) + ' ' + std::to_string(s.inode) + ' ' + path + '\n';
    }
    std::error_code ec;
    std::filesystem::create_directories(cache_file_.parent_path(), ec);
    (void)write_file_atomic(cache_file_, text);
  } catch (...) {
  }
}

void FolderStore::load_cache_locked() {
  if (cache_loaded_) return;
  cache_loaded_ = true;
  if (cache_file_.empty()) return;
  auto text = read_file(cache_file_);
  if (!text.ok()) return;
  std::string_view rest = text.value();
  while (!rest.empty()) {
    size_t lf = rest.find('\n');
    if (lf == std::string_view::npos) break;  // a cut-off last line is dropped
    std::string_view line = rest.substr(0, lf);
    rest.remove_prefix(lf + 1);
    // "hash size mtime_ns ctime_ns inode path": five fields and the rest.
    const auto field = [&line]() {
      const size_t sp = line.find(' ');
      std::string_view f = line.substr(0, sp);
      line.remove_prefix(sp == std::string_view::npos ? line.size() : sp + 1);
      return f;
    };
    const auto number = [](std::string_view f, auto& out) {
      auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), out);
      return ec == std::errc() && end == f.data() + f.size() && !f.empty();
    };
    const std::string_view hash = field();
    Seen s;
    if (hash.size() != 32 || !number(field(), s.size) || !number(field(), s.mtime_ns) || !number(field(), s.ctime_ns) ||
        !number(field(), s.inode) || line.empty())
      continue;
    s.hash = std::string(hash);
    seen_[std::string(line)] = std::move(s);
  }
}

uint64_t FolderStore::files_hashed() const {
  std::lock_guard<std::mutex> g(mu_);
  return hashed_;
}

// Opens the parent folder of `rel` below the root without following a link
// in any of its components, so no path can lead out of the root.
// With `create`, missing folders are made, and `created` (when given) gets
// the relative path of each one made ("" for the root itself).
static Result<int> open_parent(const std::filesystem::path& root, const std::string& rel, bool create,
                               std::string& leaf, std::vector<std::string>* created = nullptr) {
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 && errno == ENOENT && create) {
    std::error_code ec;
    if (std::filesystem::create_directories(root, ec) && created) created->push_back("");
    if (ec) return err(os_error_text(ec));
    dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  if (dir < 0) return err(last_os_error());
  size_t start = 0;
  while (true) {
    size_t slash = rel.find('/', start);
    if (slash == std::string::npos) {
      leaf = rel.substr(start);
      return dir;
    }
    std::string part = rel.substr(start, slash - start);
    int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(dir, part.c_str(), 0755) == 0) {
        if (created) created->push_back(rel.substr(0, slash));
      } else if (errno != EEXIST) {
        int e = errno;
        ::close(dir);
        return err(os_error_text(e));
      }
      next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (next < 0) {
      int e = errno;
      ::close(dir);
      if (e == ELOOP) return err("Refusing to follow a link inside the sync folder: " + rel);
      return err(os_error_text(e));
    }
    ::close(dir);
    dir = next;
    start = slash + 1;
  }
}

namespace {

// One name in a folder. A folder's key is its name followed by "/", so a walk
// that takes each folder's names in key order gives the files in the byte
// order of their paths (what the engine indexes them by). Where the system
// does not tell folders from files here, the order may be off, which costs
// the engine a search, never a result.
struct WalkName {
  std::string key;
  bool dir = false;
};

Status read_names(DIR* d, std::vector<WalkName>& out) {
  while (true) {
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (!ent) {
      if (errno != 0) return err(last_os_error());
      break;
    }
    std::string_view name = ent->d_name;
    if (name == "." || name == ".." || is_skipped_store_name(name)) continue;
    // Links are never followed or listed.
    if (ent->d_type == DT_LNK) continue;
    WalkName n{std::string(name), ent->d_type == DT_DIR};
    if (n.dir) n.key.push_back('/');
    out.push_back(std::move(n));
  }
  std::sort(out.begin(), out.end(), [](const WalkName& a, const WalkName& b) { return a.key < b.key; });
  return {};
}

}  // namespace

Result<std::vector<StoreEntry>> FolderStore::list() {
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec)) {
    if (std::filesystem::create_directories(root_, ec)) note_created_folders({""});
    if (ec) return err(os_error_text(ec));
  }
  int rootfd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootfd < 0) return err(last_os_error());

  // What the last listing knew moves out of the store for the walk; the
  // walk moves each entry it can still trust into `fresh`, so the cache
  // keeps only what this listing saw.
  std::unordered_map<std::string, Seen> old;
  {
    std::lock_guard<std::mutex> g(mu_);
    load_cache_locked();
    old = std::move(seen_);
    seen_.clear();
  }
  const size_t known_before = old.size();
  std::unordered_map<std::string, Seen> fresh;
  fresh.reserve(known_before);
  uint64_t hashed = 0;
  bool complete = false;
  struct Keep {
    FolderStore& store;
    std::unordered_map<std::string, Seen>& old;
    std::unordered_map<std::string, Seen>& fresh;
    const uint64_t& hashed;
    const bool& complete;
    size_t known_before;
    ~Keep() {
      std::lock_guard<std::mutex> g(store.mu_);
      store.hashed_ += hashed;
      if (complete) {
        // An unchanged folder leaves the kept hashes as they are: nothing to rewrite.
        if (hashed != 0 || fresh.size() != known_before) store.cache_dirty_ = true;
      } else {
        fresh.merge(old);  // a failed walk forgets nothing it knew
      }
      store.seen_ = std::move(fresh);
    }
  } keep{*this, old, fresh, hashed, complete, known_before};

  std::vector<StoreEntry> out;
  out.reserve(known_before);
  // Depth-first walk over open folder descriptors.
  struct Frame {
    DIR* dir;
    std::string prefix;
    std::vector<WalkName> names;
    size_t next = 0;
  };
  std::vector<Frame> stack;
  auto close_all = [&]() {
    for (auto& f : stack) ::closedir(f.dir);
    stack.clear();
  };
  auto push = [&](DIR* d, std::string prefix) -> Status {
    stack.push_back({d, std::move(prefix), {}, 0});
    return read_names(d, stack.back().names);
  };
  DIR* d = ::fdopendir(rootfd);
  if (!d) {
    int e = errno;
    ::close(rootfd);
    return err(os_error_text(e));
  }
  if (auto s = push(d, ""); !s.ok()) {
    close_all();
    return err(s.error());
  }
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.names.size()) {
      ::closedir(top.dir);
      stack.pop_back();
      continue;
    }
    const WalkName& entry = top.names[top.next++];
    const std::string name = entry.dir ? entry.key.substr(0, entry.key.size() - 1) : std::string();
    const char* c_name = entry.dir ? name.c_str() : entry.key.c_str();
    std::string rel = top.prefix + c_name;
    int dfd = ::dirfd(top.dir);
    struct stat st {};
    // An entry removed since the folder was read is simply gone (an editor's
    // temporary file); every other failure fails the listing.
    if (::fstatat(dfd, c_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      std::string e = last_os_error();
      close_all();
      return err(e);
    }
    if (S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      int sub = ::openat(dfd, c_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 && errno == ENOENT) continue;
      DIR* sd = sub >= 0 ? ::fdopendir(sub) : nullptr;
      if (!sd) {
        std::string e = last_os_error();
        if (sub >= 0) ::close(sub);
        close_all();
        return err(e);
      }
      if (auto s = push(sd, rel + "/"); !s.ok()) {
        close_all();
        return err(s.error());
      }
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;  // sockets, pipes, devices are not notes
    if (!is_valid_utf8(rel)) {
      // Listed unread: the engine leaves it out with a warning.
      out.push_back({rel, {}, to_ms(st.st_mtim), static_cast<uint64_t>(st.st_size)});
      continue;
    }

    Seen now{
        static_cast<uint64_t>(st.st_size), to_ns(st.st_mtim), to_ns(st.st_ctim), static_cast<uint64_t>(st.st_ino), {}};
    if (auto it = old.find(rel); it != old.end()) {
      const Seen& was = it->second;
      if (was.size == now.size && was.mtime_ns == now.mtime_ns && was.ctime_ns == now.ctime_ns &&
          was.inode == now.inode) {
        auto node = old.extract(it);
        out.push_back({std::move(rel), node.mapped().hash, to_ms(st.st_mtim), now.size});
        fresh.insert(std::move(node));
        continue;
      }
    }
    int fd = ::openat(dfd, c_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      std::string e = last_os_error();
      close_all();
      return err(e);
    }
    UniqueFd guard(fd);
    auto result = hash_fd(fd);
    if (!result.ok()) {
      close_all();
      return err(result.error());
    }
    ++hashed;
    struct stat after {};
    // A file changed just before this listing could change again without its
    // times moving (coarse file-system clocks): its hash serves this run only,
    // where every change that matters is checked against the content anyway.
    struct timespec wall {};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    bool settled = now.ctime_ns <= to_ns(wall) - settle_ns_ && now.mtime_ns <= to_ns(wall) - settle_ns_;
    bool steady = ::fstat(fd, &after) == 0 && after.st_size == st.st_size && to_ns(after.st_mtim) == now.mtime_ns &&
                  to_ns(after.st_ctim) == now.ctime_ns;
    std::string hash = result.value().hash;
    if (steady) {
      now.hash = hash;
      now.settled = settled;
      fresh.insert_or_assign(rel, std::move(now));
    }
    out.push_back({std::move(rel), std::move(hash), to_ms(st.st_mtim), result.value().size});
  }
  complete = true;
  return out;
}

Result<std::vector<StoreEntry>> FolderStore::list_paths(const std::vector<std::string>& paths) {
  std::vector<StoreEntry> out;
  for (const auto& path : paths) {
    if (!check_store_path(path).ok()) continue;
    // What list() skips is not listed here either.
    bool skipped = false;
    for (size_t start = 0; start <= path.size();) {
      size_t slash = path.find('/', start);
      size_t end = slash == std::string::npos ? path.size() : slash;
      if (is_skipped_store_name(std::string_view(path).substr(start, end - start))) skipped = true;
      start = end + 1;
    }
    if (skipped || !is_valid_utf8(path)) continue;
    std::string leaf;
    auto dir = open_parent(root_, path, false, leaf);
    if (!dir.ok()) {
      struct stat st {};
      if (::lstat((root_ / path).parent_path().c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
      return err(dir.error());
    }
    UniqueFd d(dir.value());
    struct stat st {};
    if (::fstatat(d.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return err(last_os_error());
    }
    if (!S_ISREG(st.st_mode)) continue;
    {
      std::lock_guard<std::mutex> g(mu_);
      auto it = seen_.find(path);
      if (it != seen_.end() && it->second.size == static_cast<uint64_t>(st.st_size) &&
          it->second.mtime_ns == to_ns(st.st_mtim) && it->second.ctime_ns == to_ns(st.st_ctim) &&
          it->second.inode == static_cast<uint64_t>(st.st_ino)) {
        out.push_back({path, it->second.hash, to_ms(st.st_mtim), it->second.size});
        continue;
      }
    }
    int fd = ::openat(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT) continue;
      return err(last_os_error());
    }
    UniqueFd f(fd);
    auto hashed = hash_fd(fd);
    if (!hashed.ok()) return err(hashed.error());
    {
      std::lock_guard<std::mutex> g(mu_);
      ++hashed_;
    }
    out.push_back({path, std::move(hashed.value().hash), to_ms(st.st_mtim), hashed.value().size});
  }
  return out;
}

std::filesystem::path folder_hash_cache_path(const std::filesystem::path& data_dir, const std::string& root) {
  if (data_dir.empty()) return {};
  return data_dir / "sync" / ("hashes-" + md5_hex(root).substr(0, 16) + ".txt");
}

Result<std::optional<std::string>> FolderStore::read_optional(const std::string& path) {
  if (auto c = check_store_path(path); !c.ok()) return err(c.error());
  std::string leaf;
  auto dir = open_parent(root_, path, false, leaf);
  if (!dir.ok()) {
    // A missing parent folder means a missing file.
    auto full = root_ / path;
    struct stat st {};
    if (::lstat(full.parent_path().c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      return std::optional<std::string>();
    return err(dir.error());
  }
  UniqueFd d(dir.value());
  int fd = ::openat(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    if (errno == ELOOP) return err("Refusing to follow a link inside the sync folder: " + path);
    return err(last_os_error());
  }
  UniqueFd f(fd);
  auto bytes = read_fd(fd);
  if (!bytes.ok()) return err(bytes.error());
  return std::optional<std::string>(std::move(bytes).value());
}

Result<std::string> FolderStore::read(const std::string& path) {
  auto r = read_optional(path);
  if (!r.ok()) return err(r.error());
  if (!r.value()) return err(os_error_text(ENOENT));
  return std::move(*r.value());
}

Status FolderStore::replace(const std::string& path, const std::function<Status(int)>& fill, const Expected* expect,
                            bool& done) {
  done = false;
  if (auto c = check_store_path(path); !c.ok()) return c;
  std::string leaf;
  std::vector<std::string> created;
  auto dir = open_parent(root_, path, true, leaf, &created);
  note_created_folders(created);
  if (!dir.ok()) return err(dir.error());
  UniqueFd d(dir.value());
  // The content goes to a hidden ".part" file first and is renamed into
  // place, so a crash never leaves a truncated note under the real name
  // (scans skip both). Its name has a fixed length, so a note whose name is
  // near the 255-byte limit can still be written.
  std::string part = ".zudoze-" + part_suffix() + ".part";
  int fd = ::openat(d.get(), part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return err(last_os_error());
  {
    UniqueFd f(fd);
    // No flush per file: the engine calls flush() once before it records
    // anything that relies on these contents.
    Status w = fill(fd);
    if (!w.ok()) {
      ::unlinkat(d.get(), part.c_str(), 0);
      return w;
    }
  }
  if (expect && expect->kind != Expected::Kind::Anything) {
    std::optional<std::string> current;
    int cur = ::openat(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (cur >= 0) {
      UniqueFd c(cur);
      auto now = hash_fd(cur);
      if (!now.ok()) {
        ::unlinkat(d.get(), part.c_str(), 0);
        return err(now.error());
      }
      current = now.value().hash;
    } else if (errno != ENOENT) {
      std::string e = last_os_error();
      ::unlinkat(d.get(), part.c_str(), 0);
      return err(e);
    }
    if (!expect->matches(current)) {
      ::unlinkat(d.get(), part.c_str(), 0);
      return {};
    }
  }
  if (::renameat(d.get(), part.c_str(), d.get(), leaf.c_str()) != 0) {
    std::string e = last_os_error();
    ::unlinkat(d.get(), part.c_str(), 0);
    return err(e);
  }
  done = true;
  // The lock file lives for one run and is never recorded anywhere: it needs
  // no flush.
  if (path != kLockFileName) {
    std::lock_guard<std::mutex> g(unflushed_mu_);
    unflushed_files_.insert(path);
    unflushed_folders_.insert(folder_of(path));
  }
  return {};
}

namespace {
std::function<Status(int)> write_bytes(std::string_view bytes) {
  return [bytes](int fd) { return write_all_fd(fd, bytes) ? Status() : Status(err(last_os_error())); };
}
}  // namespace

Status FolderStore::write(const std::string& path, std::string_view bytes) {
  bool done = false;
  return replace(path, write_bytes(bytes), nullptr, done);
}

Result<bool> FolderStore::write_if(const std::string& path, std::string_view bytes, const Expected& expect) {
  bool done = false;
  if (auto s = replace(path, write_bytes(bytes), &expect, done); !s.ok()) return err(s.error());
  return done;
}

Result<std::unique_ptr<ChunkReader>> FolderStore::open_chunks(const std::string& path) {
  if (auto c = check_store_path(path); !c.ok()) return err(c.error());
  std::string leaf;
  auto dir = open_parent(root_, path, false, leaf);
  if (!dir.ok()) return err(dir.error());
  UniqueFd d(dir.value());
  int fd = ::openat(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return err("Refusing to follow a link inside the sync folder: " + path);
    return err(last_os_error());
  }
  return std::unique_ptr<ChunkReader>(std::make_unique<FdChunks>(fd));
}

Result<bool> FolderStore::write_chunks_if(const std::string& path, ChunkReader& from, const Expected& expect,
                                          std::string& hash) {
  Md5Stream md5;
  auto fill = [&](int fd) -> Status {
    std::string buf(kCopyChunkBytes, '\0');
    while (true) {
      auto n = from.next(buf.data(), buf.size());
      if (!n.ok()) return err(n.error());
      if (n.value() == 0) return {};
      std::string_view piece(buf.data(), n.value());
      md5.update(piece);
      if (!write_all_fd(fd, piece)) return err(last_os_error());
    }
  };
  bool done = false;
  if (auto s = replace(path, fill, &expect, done); !s.ok()) return err(s.error());
  hash = md5.hex();
  return done;
}

Status FolderStore::remove(const std::string& path) {
  auto r = remove_if(path, Expected::anything());
  if (!r.ok()) return err(r.error());
  return {};
}

Result<bool> FolderStore::remove_if(const std::string& path, const Expected& expect) {
  if (auto c = check_store_path(path); !c.ok()) return err(c.error());
  std::string leaf;
  auto dir = open_parent(root_, path, false, leaf);
  if (!dir.ok()) {
    auto full = root_ / path;
    struct stat st {};
    if (::lstat(full.parent_path().c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      return expect.matches(std::nullopt);
    return err(dir.error());
  }
  UniqueFd d(dir.value());
  if (expect.kind != Expected::Kind::Anything) {
    std::optional<std::string> current;
    int cur = ::openat(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (cur >= 0) {
      UniqueFd c(cur);
      auto now = hash_fd(cur);
      if (!now.ok()) return err(now.error());
      current = now.value().hash;
    } else if (errno != ENOENT) {
      return err(last_os_error());
    }
    if (!expect.matches(current)) return false;
  }
  if (trash_mode_) {
    struct stat st {};
    if (::fstatat(d.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return true;
      return err(last_os_error());
    }
    if (!trash_) return err("Cannot move to the trash: no trash is available");
    // The folders on the way were opened without following links, so the
    // joined path names the file that was checked.
    if (auto t = trash_->trash(root_ / path); !t.ok()) return err(t.error());
  } else if (::unlinkat(d.get(), leaf.c_str(), 0) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return err(last_os_error());
    return true;
  }
  std::lock_guard<std::mutex> g(unflushed_mu_);
  unflushed_folders_.insert(folder_of(path));
  return true;
}

void FolderStore::note_created_folders(const std::vector<std::string>& created) {
  if (created.empty()) return;
  std::lock_guard<std::mutex> g(unflushed_mu_);
  // A new folder's name lives in its parent.
  for (const auto& rel : created) {
    if (rel.empty())
      root_made_ = true;
    else
      unflushed_folders_.insert(folder_of(rel));
  }
}

namespace {

// Runs fsync over the named entries of the root on a few threads at once:
// the file system then commits them together instead of one by one.
Status fsync_all(const std::filesystem::path& root, const std::vector<std::string>& rels, bool folders) {
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::optional<std::string> first_error;
  auto one = [&](const std::string& rel) -> Status {
    std::string leaf;
    // A folder is opened as its own "." so the same link-refusing walk
    // reaches it.
    auto dir = open_parent(root, folders ? (rel.empty() ? std::string(".") : rel + "/.") : rel, false, leaf);
    if (!dir.ok()) {
      // Gone since it was written (deleted, or its folder removed): nothing
      // of it is left to flush.
      struct stat st {};
      if (::lstat((root / rel).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
      return err(dir.error());
    }
    UniqueFd d(dir.value());
    int fd = folders ? ::dup(d.get()) : ::openat(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {};
      return err(last_os_error());
    }
    UniqueFd f(fd);
    if (::fsync(fd) != 0) return err(last_os_error());
    return {};
  };
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < rels.size();) {
      if (auto s = one(rels[i]); !s.ok()) {
        std::lock_guard<std::mutex> g(mu);
        if (!first_error) first_error = s.error();
        return;
      }
    }
  };
  std::vector<std::thread> threads;
  const size_t count = std::min<size_t>(rels.size(), kFlushThreads);
  for (size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(worker);
    } catch (...) {
      break;  // fewer threads: the calling one still does every file
    }
  }
  worker();
  for (auto& t : threads) t.join();
  if (first_error) return err(*first_error);
  return {};
}

}  // namespace

Status FolderStore::flush() {
  std::set<std::string> files, folders;
  bool root_made = false;
  {
    std::lock_guard<std::mutex> g(unflushed_mu_);
    files.swap(unflushed_files_);
    folders.swap(unflushed_folders_);
    std::swap(root_made, root_made_);
  }
  Status done = [&]() -> Status {
    if (files.empty() && folders.empty() && !root_made) return {};
    if (files.size() > kFlushEachFileMax) {
      // After this many files one flush of the whole file system costs less
      // than a call per file.
      int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return err(last_os_error());
      UniqueFd d(fd);
      if (::syncfs(fd) != 0) return err(last_os_error());
      return {};
    }
    if (auto s = fsync_all(root_, {files.begin(), files.end()}, false); !s.ok()) return s;
    // Then the folders, so the names that point at those contents last too.
    if (root_made) {
      const std::filesystem::path parent = root_.parent_path();
      int fd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd >= 0) {
        UniqueFd d(fd);
        if (::fsync(fd) != 0) return err(last_os_error());
      }
    }
    return fsync_all(root_, {folders.begin(), folders.end()}, true);
  }();
  if (!done.ok()) {
    // Kept for the next flush: a failed run is retried, and its files must
    // still reach the disk before a later run records them.
    std::lock_guard<std::mutex> g(unflushed_mu_);
    unflushed_files_.merge(files);
    unflushed_folders_.merge(folders);
    root_made_ = root_made_ || root_made;
  }
  return done;
}

Result<std::vector<LockFile>> FolderStore::list_locks() {
  auto r = read_optional(kLockFileName);
  if (!r.ok() || !r.value()) return std::vector<LockFile>{};
  return std::vector<LockFile>{LockFile{kLockFileName, to_utf8_lossy(*r.value()), 0}};
}

Status FolderStore::write_lock(const std::string& text) { return write(kLockFileName, text); }

Status FolderStore::remove_lock(const std::string& id) {
  (void)id;  // a folder holds at most one lock file
  // The lock is the engine's own file, never a note: it is not trashed.
  auto full = root_ / kLockFileName;
  if (::unlink(full.c_str()) != 0 && errno != ENOENT) return err(last_os_error());
  return {};
}

}  // namespace zudoze::sync
