#include "backup/chunk_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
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
  size_t touched = 0;  // the most bytes this slot has held, for the wipe
  Status failure;
  bool failed = false;
};

class Stream {
 public:
  explicit Stream(const ChunkStream& s) : s_(s), slots_(s.slots < 2 ? 2 : s.slots) {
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
    std::thread reader([this] { read_loop(); });
    std::thread cipher([this] { cipher_loop(); });
    Status result = write_loop();
    stop();
    reader.join();
    cipher.join();
    return result;
  }

 private:
  // Next index from `q`, or none once the stream has been stopped.
  bool take(std::deque<size_t>& q, size_t& out) {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return stopped_ || !q.empty(); });
    if (stopped_) return false;
    out = q.front();
    q.pop_front();
    return true;
  }
  void give(std::deque<size_t>& q, size_t i) {
    {
      std::lock_guard lock(mu_);
      q.push_back(i);
    }
    cv_.notify_all();
  }
  void stop() {
    {
      std::lock_guard lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }

  void read_loop() {
    uint32_t counter = 0;
    for (;;) {
      size_t i;
      if (!take(free_, i)) return;
      Slot& sl = slots_[i];
      const ssize_t got = read_full_fd(s_.in, sl.buf.get(), s_.read_size);
      if (got > 0) sl.touched = std::max(sl.touched, static_cast<size_t>(got));
      sl.failed = got < 0;
      if (sl.failed) sl.failure = err(last_os_error());
      sl.job = ChunkJob{sl.buf.get(), got < 0 ? 0 : static_cast<size_t>(got),
                        got < 0 || static_cast<size_t>(got) < s_.read_size, counter};
      give(filled_, i);
      if (sl.job.last) return;
      ++counter;
    }
  }

  void cipher_loop() {
    if (s_.prepare) s_.prepare();
    for (;;) {
      size_t i;
      if (!take(filled_, i)) return;
      Slot& sl = slots_[i];
      if (!sl.failed) {
        Status st = s_.transform(sl.job);
        sl.touched = std::max(sl.touched, sl.job.size);
        if (!st) {
          sl.failed = true;
          sl.failure = std::move(st);
        }
      }
      const bool end = sl.failed || sl.job.last;
      give(done_, i);
      if (end) return;
    }
  }

  Status write_loop() {
    off_t offset = ::lseek(s_.out, 0, SEEK_CUR);
    for (;;) {
      size_t i;
      if (!take(done_, i)) return err(kStopped);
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
      give(free_, i);
    }
  }

  static constexpr char kStopped[] = "stopped";
  const ChunkStream& s_;
  std::vector<Slot> slots_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<size_t> free_, filled_, done_;
  bool stopped_ = false;
};

}  // namespace

Status run_chunk_stream(const ChunkStream& s) {
  Stream stream(s);
  return stream.run();
}

}  // namespace zudoze::backup
