#include "backup/deflate_queue.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>

namespace zudoze::backup {
namespace {

// The whole file; false with errno set. Files of 4 GiB or more are refused
// before they get here (no large-file option), so zlib's 32-bit counts hold.
bool read_whole(const fs::path& path, std::string& out) {
  UniqueFd fd = open_fd(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd.get() < 0) return false;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return false;
  if (static_cast<uint64_t>(st.st_size) >= (uint64_t{1} << 32)) {
    errno = EFBIG;
    return false;
  }
  // One byte more than the size tells a file that grew since from one that did not.
  out.resize(static_cast<size_t>(st.st_size) + 1);
  size_t len = 0;
  for (;;) {
    const ssize_t got = read_full_fd(fd.get(), out.data() + len, out.size() - len);
    if (got < 0) return false;
    len += static_cast<size_t>(got);
    if (len < out.size()) {
      out.resize(len);
      return true;
    }
    if (out.size() >= (size_t{1} << 32)) {
      errno = EFBIG;
      return false;
    }
    out.resize(out.size() * 2);
  }
}

}  // namespace

bool deflate_raw(std::string_view in, std::string& out) {
  z_stream z{};
  // Level 6 with the window and memory of the usual zip tool.
  if (deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&z, static_cast<uLong>(in.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return rc == Z_STREAM_END;
}

DeflateQueue::DeflateQueue(std::vector<fs::path> files, size_t threads)
    : files_(std::move(files)),
      results_(files_.size()),
      steps_(files_.size(), Step::Waiting),
      window_(std::max<size_t>(threads, 1) * 4) {
  std::lock_guard lock(mu_);
  post_until(window_);
}

DeflateQueue::~DeflateQueue() {
  {
    std::lock_guard lock(mu_);
    cancelled_ = true;
  }
  group_.wait();  // the entries not started return at once
}

void DeflateQueue::post_until(size_t end) {
  end = std::min(end, files_.size());
  for (; posted_ < end; ++posted_) {
    const size_t i = posted_;
    group_.run([this, i] { run(i); });
  }
}

void DeflateQueue::run(size_t i) {
  {
    std::lock_guard lock(mu_);
    if (cancelled_ || steps_[i] != Step::Waiting) return;
    steps_[i] = Step::Running;
  }
  Deflated d;
  std::string bytes;
  if (!read_whole(files_[i], bytes)) {
    d.read_errno = errno;
  } else if (!deflate_raw(bytes, d.data)) {
    d.read_errno = ENOMEM;
  } else {
    d.size = bytes.size();
    d.compressed = d.data.size();
    d.crc =
        static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
  }
  {
    std::lock_guard lock(mu_);
    results_[i] = std::move(d);
    steps_[i] = Step::Done;
  }
  cv_.notify_all();
}

const Deflated& DeflateQueue::get(size_t i) {
  std::unique_lock lock(mu_);
  post_until(i + window_);
  if (steps_[i] == Step::Waiting) {
    // No pool thread got to it yet (they may all be busy elsewhere): the
    // writer would only wait, so it deflates this one itself.
    lock.unlock();
    run(i);
    lock.lock();
  }
  cv_.wait(lock, [&] { return steps_[i] == Step::Done; });
  return results_[i];
}

void DeflateQueue::release(size_t i) {
  std::lock_guard lock(mu_);
  std::string().swap(results_[i].data);
}

}  // namespace zudoze::backup
