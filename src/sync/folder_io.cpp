/*
 * Hashes open files, walks down to a path's parent folder one component at a time, and gets
 * written data onto the disk in two stages. WritebackQueue first starts the writes of descriptors
 * handed to it, on a lazily started job that shares the queue and its flags with the pushers under
 * one mutex. That alone makes nothing durable: fsync_below later opens the names again through
 * open_parent and waits for each fsync.
 */
#include "sync/folder_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>

#include "common/env.h"
#include "common/fs.h"
#include "common/spread.h"
#include "sync/sync_store.h"

namespace zudoze::sync {

// The cast comes first so the product is computed in 64 bits: 1 s and 5 ns give 1000000005.
int64_t timespec_ns(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// Reads from the descriptor's current position and leaves it open. The size is the count of bytes
// hashed, so it fits the hash even if the file grows meanwhile.
Result<HashedFile> hash_fd(int fd) {
  Md5Stream md5;
  HashedFile out;
  // Notes are small: a first read into the stack serves most of them
  // without a large buffer.
  char small[16384];
  std::string big;
  char* buf = small;
  size_t cap = sizeof small;
  while (true) {
    ssize_t n = ::read(fd, buf, cap);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    md5.update(std::string_view(buf, static_cast<size_t>(n)));
    out.size += static_cast<uint64_t>(n);
    // Only a read that fills all 16384 bytes moves on to the large buffer. Those bytes are already
    // in the digest, so nothing has to be copied over.
    if (buf == small && static_cast<size_t>(n) == cap) {
      big.resize(kCopyChunkBytes);
      buf = big.data();
      cap = big.size();
    }
  }
  out.hash = md5.hex();
  return out;
}

// The caller owns the returned descriptor. For "a/b/c.md" the walk opens the root, a, then b, and
// leaves "c.md" in leaf; for "a/." it returns a itself. The root may be a link; the components
// below it may not.
Result<int> open_parent(const std::filesystem::path& root, const std::string& rel, bool create, std::string& leaf,
                        std::vector<std::string>* created) {
  int dir = open_fd(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
  if (dir < 0 && errno == ENOENT && create) {
    std::error_code ec;
    if (std::filesystem::create_directories(root, ec) && created) created->push_back("");
    if (ec) return err(os_error_text(ec));
    dir = open_fd(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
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
    int next = open_fd_at(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
    if (next < 0 && errno == ENOENT && create) {
      if (::mkdirat(dir, part.c_str(), 0755) == 0) {
        if (created) created->push_back(rel.substr(0, slash));
      } else if (errno != EEXIST) {
        // Saved first, because close may overwrite errno.
        int e = errno;
        ::close(dir);
        return err(os_error_text(e));
      }
      // Also reached when another thread made the folder in between (EEXIST). It is then not
      // listed in created, and a link put there is still not followed.
      next = open_fd_at(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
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

std::string folder_of(const std::string& rel) {
  size_t slash = rel.rfind('/');
  return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

Status fsync_below(const std::filesystem::path& root, const std::vector<std::string>& rels, bool folders,
                   size_t threads) {
  std::atomic<size_t> next{0};
  std::mutex mu;
  std::optional<std::string> first_error;
  auto one = [&](const std::string& rel) -> Status {
    std::string leaf;
    // The added "/." makes open_parent walk into the last component too, so its result is the
    // folder to flush and leaf goes unused.
    auto dir = open_parent(root, folders ? (rel.empty() ? std::string(".") : rel + "/.") : rel, false, leaf);
    if (!dir.ok()) {
      // Gone since it was written (deleted, or its folder removed): nothing
      // of it is left to flush.
      struct stat st {};
      if (::lstat((root / rel).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return {};
      return err(dir.error());
    }
    UniqueFd d(dir.value());
    UniqueFd file;
    if (!folders) {
      file = open_fd_at(d.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (file.get() < 0) {
        // The name is gone or is now a link, so the file that was written is no longer there to
        // flush.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP) return {};
        return err(last_os_error());
      }
    }
    if (::fsync(folders ? d.get() : file.get()) != 0) return err(last_os_error());
    return {};
  };
  auto worker = [&] {
    // The shared counter gives each index to one worker. A failure ends only the worker that met
    // it; the others carry on, and the error kept is the first in time, not in list order.
    for (size_t i; (i = next.fetch_add(1)) < rels.size();) {
      if (auto s = one(rels[i]); !s.ok()) {
        std::lock_guard<std::mutex> g(mu);
        if (!first_error) first_error = s.error();
        return;
      }
    }
  };
  run_spread(std::min(rels.size(), std::max<size_t>(threads, 1)), [&](size_t) { worker(); });
  if (first_error) return err(*first_error);
  return {};
}

namespace {
// More waiting than this and the caller starts the writes itself, so the
// queue never holds many descriptors.
constexpr size_t kWritebackWaitingMax = 64;

// Offset 0 with length 0 covers the whole file. The result can be ignored because the later fsync
// is what reports write errors.
void start_writeback(int fd) { (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }
}  // namespace

WritebackQueue::~WritebackQueue() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  // The job uses this object's mutex and queue, so it must end before they are destroyed.
  job_.wait();  // it empties the queue before it ends
}

void WritebackQueue::push(int fd) {
  {
    std::lock_guard<std::mutex> g(mu_);
    if (waiting_.size() < kWritebackWaitingMax) {
      if (!job_.started()) {
        if (auto started = Env::current().start_owned_job("writeback", [this](std::stop_token stop) { run(stop); }))
          job_ = std::move(*started);
        // Set while mu_ is held: run() needs the same lock before it can clear the flag, so this
        // line cannot overwrite its false.
        running_ = job_.started();
      }
      if (running_) {
        waiting_.push_back(fd);
        cv_.notify_all();
        return;
      }
    }
  }
  // Done outside the lock, so a slow device does not hold up other pushers.
  start_writeback(fd);
  ::close(fd);
}

void WritebackQueue::drain() {
  std::unique_lock<std::mutex> g(mu_);
  // run() empties waiting_ before it handles the batch, so without busy_ this could return with
  // writes not yet started.
  cv_.wait(g, [&] { return waiting_.empty() && !busy_; });
}

void WritebackQueue::run(std::stop_token stop) {
  std::unique_lock<std::mutex> g(mu_);
  while (true) {
    // A stop request also ends the wait, but the job leaves only once the queue is empty, so
    // accepted descriptors still get closed.
    cv_.wait(g, stop, [&] { return stop_ || !waiting_.empty(); });
    if (waiting_.empty()) {
      // The owner ends, or the app does: what comes later the pushers start
      // themselves.
      running_ = false;
      return;
    }
    std::vector<int> now;
    now.swap(waiting_);
    busy_ = true;
    g.unlock();
    for (int fd : now) {
      start_writeback(fd);
      ::close(fd);
    }
    g.lock();
    busy_ = false;
    // Pushers, drain() and the job share this condition variable, so all waiters are woken and
    // recheck their own condition.
    cv_.notify_all();
  }
}

}  // namespace zudoze::sync
