#include "backup/chunk_pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "common/env.h"
#include "common/fs.h"
#include "crypto/crypto.h"

namespace zudoze::backup {
namespace {

constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();

struct Buffer {
  // Uninitialised: a 64 MiB buffer costs nothing until touched.
  std::unique_ptr<uint8_t[]> bytes;
  size_t touched = 0;  // the most bytes it has held, for the wipe
};

class Stream {
 public:
  explicit Stream(const ChunkStream& s) : s_(s), bufs_(std::max<size_t>(s.workers, 1)) {
    for (auto& b : bufs_) b.bytes.reset(new uint8_t[s_.slot_size]);
  }

  ~Stream() {
    // Only what was written: wiping untouched pages would bring them in.
    for (auto& b : bufs_) crypto::wipe(b.bytes.get(), b.touched);
  }

  Status run() {
    in_base_ = ::lseek(s_.in, 0, SEEK_CUR);
    out_base_ = ::lseek(s_.out, 0, SEEK_CUR);
    if (in_base_ < 0 || out_base_ < 0) return err(last_os_error());
    // Share 0, on this thread, is the key derivation; the workers read their
    // first chunks meanwhile. A worker no pool thread was free for runs here
    // once it is done.
    Env::current().parallel(bufs_.size() + 1, [this](size_t share) {
      if (share == 0) return prepare();
      work(share - 1);
    });
    Status result = outcome();
    if (result) result = end_output();
    return result;
  }

 private:
  void prepare() {
    std::exception_ptr failed;
    try {
      if (s_.prepare) s_.prepare();
    } catch (...) {
      failed = std::current_exception();
    }
    {
      // The workers waiting for it leave without a transform if it failed.
      std::lock_guard lock(mu_);
      prepared_ = true;
      abandoned_ = failed != nullptr;
    }
    cv_.notify_all();
    if (failed) std::rethrow_exception(failed);
  }

  // With mu_ held: every chunk up to the last is written, or the first
  // failure in stream order is known.
  bool decided() const { return done_ > end_ || failures_.count(done_) > 0; }

  // Once the workers are gone, the first failure in stream order or none.
  Status outcome() {
    std::lock_guard lock(mu_);
    if (done_ <= end_) return std::move(failures_[done_]);
    return {};
  }

  // Once the workers are gone: a worker may have written a chunk past the
  // last before the last was known, so the output is cut where the last
  // chunk ends, and its offset left there.
  Status end_output() {
    struct stat st {};
    if (::fstat(s_.out, &st) != 0) return err(last_os_error());
    if (static_cast<uint64_t>(st.st_size) > out_end_ && ::ftruncate(s_.out, static_cast<off_t>(out_end_)) != 0)
      return err(last_os_error());
    if (::lseek(s_.out, static_cast<off_t>(out_end_), SEEK_SET) < 0) return err(last_os_error());
    return {};
  }

  void work(size_t w) {
    Buffer& buf = bufs_[w];
    for (;;) {
      uint64_t c;
      {
        std::lock_guard lock(mu_);
        if (next_ > end_ || decided()) return;
        c = next_++;
      }
      const off_t in_at = in_base_ + static_cast<off_t>(c * s_.read_size);
      const ssize_t got = read_full_at_fd(s_.in, buf.bytes.get(), s_.read_size, in_at);
      const int read_errno = errno;
      if (got > 0) buf.touched = std::max(buf.touched, static_cast<size_t>(got));
      ChunkJob job{buf.bytes.get(), got < 0 ? 0 : static_cast<size_t>(got),
                   got < 0 || static_cast<size_t>(got) < s_.read_size, static_cast<uint32_t>(c)};
      {
        std::unique_lock lock(mu_);
        if (job.last) end_ = std::min(end_, c);
        if (got < 0) {
          fail(c, err(os_error_text(read_errno)));
          continue;
        }
        cv_.wait(lock, [&] { return prepared_; });
        if (abandoned_) return;
        if (c > end_) continue;  // past the last chunk: nothing to do
      }
      Status st = s_.transform(job, w);
      buf.touched = std::max(buf.touched, job.size);
      if (st && !job.last && job.size != s_.write_size) st = err(os_error_text(EINVAL));
      const uint64_t out_at = static_cast<uint64_t>(out_base_) + c * s_.write_size;
      if (st && !write_all_at_fd(s_.out, std::string_view(reinterpret_cast<const char*>(job.data), job.size),
                                 static_cast<off_t>(out_at)))
        st = err(last_os_error());
      if (st && s_.early_writeback) {
        // Only a hint: the flush at the end is what makes the file durable.
        ::sync_file_range(s_.out, static_cast<off_t>(out_at), static_cast<off_t>(job.size), SYNC_FILE_RANGE_WRITE);
      }
      std::lock_guard lock(mu_);
      if (!st) {
        fail(c, std::move(st));
        continue;
      }
      // Every short chunk reads as a last one; the stream's last is the first
      // of them, and it is done after it became the end.
      if (job.last && c == end_) out_end_ = out_at + job.size;
      finished_.insert(c);
      while (finished_.count(done_)) finished_.erase(done_++);
      cv_.notify_all();
    }
  }

  // Under the lock: chunk `c` failed with `st`.
  void fail(uint64_t c, Status st) {
    failures_.emplace(c, std::move(st));
    cv_.notify_all();
  }

  const ChunkStream& s_;
  std::vector<Buffer> bufs_;
  off_t in_base_ = 0, out_base_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t next_ = 0;                    // the next chunk number to hand out
  uint64_t end_ = kNoEnd;                // the last chunk's number, once read
  uint64_t done_ = 0;                    // every chunk before this one is written
  uint64_t out_end_ = 0;                 // where the last chunk ends in the output
  std::set<uint64_t> finished_;          // written chunks from done_ on
  std::map<uint64_t, Status> failures_;  // failed chunks by number
  bool prepared_ = false;
  bool abandoned_ = false;  // the preparation threw
};

}  // namespace

Status run_chunk_stream(const ChunkStream& s) {
  Stream stream(s);
  return stream.run();
}

}  // namespace zudoze::backup
