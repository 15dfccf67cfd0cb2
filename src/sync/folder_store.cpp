#include "sync/folder_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>

#include "common/fs.h"
#include "common/spread.h"
#include "common/text.h"
#include "sync/folder_io.h"

namespace zudoze::sync {

namespace {

// Up to this many files written since the last flush are flushed one by
// one, on up to kFlushThreads threads at once.
constexpr size_t kFlushEachFileMax = 1024;
constexpr size_t kFlushThreads = 8;
// Threads that read a folder's listing, or look at a list of its paths.
constexpr size_t kListThreads = 4;
// Paths a thread looks at, at least, in list_paths.
constexpr size_t kListPathsPerThread = 512;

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
    char digits[24];
    auto number = [&](auto n) {
      text.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
      text += ' ';
    };
    for (auto& [path, s] : seen_) {
      if (!s.settled || path.find('\n') != std::string::npos) continue;
      text += s.hash;
      text += ' ';
      number(s.size);
      number(s.mtime_ns);
      number(s.ctime_ns);
      number(s.inode);
      text += path;
      text += '\n';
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
  seen_.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')));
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
    KnownFile s;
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

Result<std::vector<StoreEntry>> FolderStore::list() {
  std::error_code ec;
  if (!std::filesystem::is_directory(root_, ec)) {
    if (std::filesystem::create_directories(root_, ec)) note_created_folders({""});
    if (ec) return err(os_error_text(ec));
  }
  // What the last listing knew moves out of the store for the walk; the
  // store then keeps only what this listing saw (or, after a failure, all
  // it knew before).
  KnownFiles known;
  {
    std::lock_guard<std::mutex> g(mu_);
    load_cache_locked();
    known = std::move(seen_);
    seen_.clear();
  }
  const size_t known_before = known.size();
  auto listing = walk_folder(root_, known, settle_ns_, kListThreads);
  std::lock_guard<std::mutex> g(mu_);
  if (!listing.ok()) {
    seen_ = std::move(known);
    return err(listing.error());
  }
  FolderListing& l = listing.value();
  hashed_ += l.hashed;
  // An unchanged folder leaves the kept hashes as they are: nothing to rewrite.
  if (l.hashed != 0 || l.known.size() != known_before) cache_dirty_ = true;
  seen_ = std::move(l.known);
  return std::move(l.entries);
}

Result<std::vector<StoreEntry>> FolderStore::list_paths(const std::vector<std::string>& paths) {
  // Long lists are cut into runs of whole folders, looked at on several
  // threads and joined in order; the first failure in path order is the
  // answer.
  const size_t parts = std::min(kListThreads, paths.size() / kListPathsPerThread);
  if (parts <= 1) return list_paths_in(paths, 0, paths.size());
  std::vector<size_t> cuts{0};
  for (size_t k = 1; k < parts; ++k) {
    size_t at = std::max(cuts.back(), paths.size() * k / parts);
    while (at > cuts.back() && at < paths.size() && folder_of(paths[at]) == folder_of(paths[at - 1])) ++at;
    cuts.push_back(at);
  }
  cuts.push_back(paths.size());
  std::vector<std::optional<Result<std::vector<StoreEntry>>>> found(parts);
  run_spread(parts, [&](size_t k) { found[k] = list_paths_in(paths, cuts[k], cuts[k + 1]); });
  std::vector<StoreEntry> out;
  for (auto& f : found) {
    if (!f->ok()) return err(f->error());
    for (auto& e : f->value()) out.push_back(std::move(e));
  }
  return out;
}

Result<std::vector<StoreEntry>> FolderStore::list_paths_in(const std::vector<std::string>& paths, size_t begin,
                                                           size_t end) {
  std::vector<StoreEntry> out;
  UniqueFd d;
  std::string open_folder;
  for (size_t i = begin; i < end; ++i) {
    const std::string& path = paths[i];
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
    // The paths come sorted, so a folder's files follow one another: its
    // folder is opened once for all of them.
    std::string leaf;
    const std::string folder = folder_of(path);
    if (d.get() < 0 || folder != open_folder) {
      d.reset();
      auto dir = open_parent(root_, path, false, leaf);
      if (!dir.ok()) {
        struct stat st {};
        if (::lstat((root_ / path).parent_path().c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) continue;
        return err(dir.error());
      }
      d.reset(dir.value());
      open_folder = folder;
    } else {
      leaf = folder.empty() ? path : path.substr(folder.size() + 1);
    }
    struct stat st {};
    if (::fstatat(d.get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return err(last_os_error());
    }
    if (!S_ISREG(st.st_mode)) continue;
    {
      std::lock_guard<std::mutex> g(mu_);
      auto it = seen_.find(path);
      if (it != seen_.end() && still_known(it->second, st)) {
        out.push_back({path, it->second.hash, timespec_ms(st.st_mtim), it->second.size});
        continue;
      }
    }
    int fd = open_fd_at(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC).release();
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
    out.push_back({path, std::move(hashed.value().hash), timespec_ms(st.st_mtim), hashed.value().size});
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
  int fd = open_fd_at(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC).release();
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<std::string>();
    if (errno == ELOOP) return err("Refusing to follow a link inside the sync folder: " + path);
    return err(last_os_error());
  }
  UniqueFd f(fd);
  auto bytes = read_fd_to_end(fd);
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
  {
    UniqueFd f = open_fd_at(d.get(), part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (f.get() < 0) return err(last_os_error());
    // No flush per file: the engine calls flush() once before it records
    // anything that relies on these contents; the disk writes start now.
    Status w = fill(f.get());
    if (!w.ok()) {
      ::unlinkat(d.get(), part.c_str(), 0);
      return w;
    }
    writeback_.push(f.release());
  }
  if (expect && expect->kind == Expected::Kind::Absent) {
    // One step checks that the name is free and takes it, so no file that
    // appeared since the plan is replaced. A name that is taken, or a file
    // system that cannot do that, gets the check below.
    if (::renameat2(d.get(), part.c_str(), d.get(), leaf.c_str(), RENAME_NOREPLACE) == 0) {
      note_written(path);
      done = true;
      return {};
    }
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
      std::string e = last_os_error();
      ::unlinkat(d.get(), part.c_str(), 0);
      return err(e);
    }
  }
  if (expect && expect->kind != Expected::Kind::Anything) {
    std::optional<std::string> current;
    int cur = open_fd_at(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC).release();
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
  // The version a run replaces goes to the trash first, as its deletions
  // do: however wrong the other side is (a note of the same name made
  // elsewhere after a cleanup there), what this device held stays
  // recoverable. Without the trash the note is not replaced.
  struct stat old {};
  if (trash_mode_ && ::fstatat(d.get(), leaf.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode)) {
    Status kept = trash_ ? trash_->trash(root_ / path) : Status(err("Cannot move to the trash: no trash is available"));
    if (!kept.ok()) {
      ::unlinkat(d.get(), part.c_str(), 0);
      return err("The version this sync would replace could not be kept (" + kept.error() + "): " + path);
    }
  }
  if (::renameat(d.get(), part.c_str(), d.get(), leaf.c_str()) != 0) {
    std::string e = last_os_error();
    ::unlinkat(d.get(), part.c_str(), 0);
    return err(e);
  }
  done = true;
  note_written(path);
  return {};
}

void FolderStore::note_written(const std::string& path) {
  // The lock file lives for one run and is never recorded anywhere: it needs
  // no flush.
  if (path == kLockFileName) return;
  std::lock_guard<std::mutex> g(unflushed_mu_);
  unflushed_files_.insert(path);
  unflushed_folders_.insert(folder_of(path));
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
  int fd = open_fd_at(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC).release();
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
    // Not cleared first: every byte used was just read.
    auto buf = std::make_unique_for_overwrite<char[]>(kCopyChunkBytes);
    while (true) {
      auto n = from.next(buf.get(), kCopyChunkBytes);
      if (!n.ok()) return err(n.error());
      if (n.value() == 0) return {};
      std::string_view piece(buf.get(), n.value());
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
    int cur = open_fd_at(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC).release();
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

Status FolderStore::flush() {
  writeback_.drain();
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
      int fd = open_fd(root_, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
      if (fd < 0) return err(last_os_error());
      UniqueFd d(fd);
      if (::syncfs(fd) != 0) return err(last_os_error());
      return {};
    }
    if (auto s = fsync_below(root_, {files.begin(), files.end()}, false, kFlushThreads); !s.ok()) return s;
    // Then the folders, so the names that point at those contents last too.
    if (root_made) {
      const std::filesystem::path parent = root_.parent_path();
      int fd =
          open_fd(parent.empty() ? std::filesystem::path(".") : parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
      if (fd >= 0) {
        UniqueFd d(fd);
        if (::fsync(fd) != 0) return err(last_os_error());
      }
    }
    return fsync_below(root_, {folders.begin(), folders.end()}, true, kFlushThreads);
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
