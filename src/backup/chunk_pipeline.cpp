#include "backup/chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "common/fs.h"
#include "crypto/crypto.h"

namespace zudoze::backup {
namespace {

struct Slot {
  // Uninitialised: a 64 MiB slot costs nothing until touched.
  std::unique_ptr<uint8_t[]> buf;
  ChunkJob job{};
  uint64_t counter = 0;  // the chunk's full number (the job's wraps)
  size_t touched = 0;    // the most bytes this slot has held, for the wipe
  Status failure;
  bool failed = false;
};

constexpr uint64_t kNoEnd = std::numeric_limits<uint64_t>::max();

class Stream {
 public:
  explicit Stream(const ChunkStream& s) : s_(s), workers_(std::max<size_t>(s.workers, 1)), slots_(workers_ + 1) {
    for (size_t i = 0; i < slots_.size(); ++i) {
      slots_[i].buf.reset(new uint8_t[s_.slot_size]);
      free_.push_back(i);
    }
  }

  ~Stream() {
    // Only what was written: wiping untouched pages would bring them in.
    for (auto& sl : slots_) crypto::wipe(sl.buf.get(), sl.touched);
  }

  Status run() {
    std::vector<std::thread> threads;
    for (size_t w = 0; w < workers_; ++w) {
      try {
        threads.emplace_back([this, w] { work(w); });
      } catch (const std::system_error&) {
        break;  // fewer workers; the stream only needs one
      }
    }
    Status result = threads.empty() ? err(os_error_text(EAGAIN)) : write_loop();
    stop();
    for (auto& t : threads) t.join();
    return result;
  }

 private:
  void stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

  // One worker: takes the next chunk number with a free slot, reads the
  // chunk when the reads before it are done, transforms it once the key is
  // there, and hands it to the writer.
  void work(size_t w) {
    for (;;) {
      size_t i;
      uint64_t c;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] { return stopped_ || next_ > end_ || !free_.empty(); });
        if (stopped_ || next_ > end_) return;
        i = free_.back();
        free_.pop_back();
        c = next_++;
        cv_.wait(lock, [&] { return stopped_ || read_turn_ == c || c > end_; });
        if (stopped_ || c > end_) {
          free_.push_back(i);
          cv_.notify_all();
          return;
        }
      }
      Slot& sl = slots_[i];
      const ssize_t got = read_full_fd(s_.in, sl.buf.get(), s_.read_size);
      sl.failed = got < 0;
      if (sl.failed) sl.failure = err(last_os_error());
      if (got > 0) sl.touched = std::max(sl.touched, static_cast<size_t>(got));
      sl.counter = c;
      sl.job = ChunkJob{sl.buf.get(), got < 0 ? 0 : static_cast<size_t>(got),
                        got < 0 || static_cast<size_t>(got) < s_.read_size, static_cast<uint32_t>(c)};
      {
        std::unique_lock lock(mu_);
        ++read_turn_;
        if (sl.job.last) end_ = c;
        cv_.notify_all();
        if (!sl.failed) {
          cv_.wait(lock, [&] { return stopped_ || prepared_; });
          if (stopped_) return;
        }
      }
      if (!sl.failed) {
        Status st = s_.transform(sl.job, w);
        sl.touched = std::max(sl.touched, sl.job.size);
        if (!st) {
          sl.failed = true;
          sl.failure = std::move(st);
        }
      }
      {
        std::lock_guard lock(mu_);
        ready_.push_back(i);
      }
      cv_.notify_all();
    }
  }

  Status write_loop() {
    if (s_.prepare) s_.prepare();
    {
      std::lock_guard lock(mu_);
      prepared_ = true;
    }
    cv_.notify_all();
    off_t offset = ::lseek(s_.out, 0, SEEK_CUR);
    for (uint64_t c = 0;; ++c) {
      size_t i = 0;
      {
        std::unique_lock lock(mu_);
        cv_.wait(lock, [&] {
          const auto at = std::find_if(ready_.begin(), ready_.end(), [&](size_t k) { return slots_[k].counter == c; });
          if (at == ready_.end()) return false;
          i = *at;
          ready_.erase(at);
          return true;
        });
      }
      Slot& sl = slots_[i];
      if (sl.failed) return std::move(sl.failure);
      if (!write_all_fd(s_.out, std::string_view(reinterpret_cast<const char*>(sl.job.data), sl.job.size)))
        return err(last_os_error());
      if (s_.early_writeback && offset >= 0) {
        // Only a hint: the flush at the end is what makes the file durable.
        ::sync_file_range(s_.out, offset, static_cast<off_t>(sl.job.size), SYNC_FILE_RANGE_WRITE);
        offset += static_cast<off_t>(sl.job.size);
      }
      if (sl.job.last) return {};
      {
        std::lock_guard lock(mu_);
        free_.push_back(i);
      }
      cv_.notify_all();
    }
  }

  const ChunkStream& s_;
  const size_t workers_;
  std::vector<Slot> slots_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<size_t> free_, ready_;
  uint64_t next_ = 0;       // the next chunk number to hand out
  uint64_t read_turn_ = 0;  // the chunk whose read may start
  uint64_t end_ = kNoEnd;   // the last chunk's number, once read
  bool prepared_ = false;
  bool stopped_ = false;
};

}  // namespace

Status run_chunk_stream(const ChunkStream& s) {
  Stream stream(s);
  return stream.run();
}

}  // namespace zudoze::backup
