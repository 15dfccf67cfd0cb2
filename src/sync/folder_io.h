// File-system steps shared by the folder store, its listing walk and its
// flush: times, hashing a file, and opening below a root without ever
// following a link.
#pragma once

#include <time.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <stop_token>
#include <vector>

#include "common/env.h"
#include "common/result.h"

namespace zudoze::sync {

// Nanoseconds since the epoch, signed: compared only for equality and order.
int64_t timespec_ns(const struct timespec& t);

struct HashedFile {
  std::string hash;  // md5_hex of the content
  uint64_t size = 0;
};
// Reads the open file to its end in bounded pieces.
Result<HashedFile> hash_fd(int fd);

// Opens the parent folder of `rel` below the root without following a link
// in any of its components, so no path can lead out of the root, and sets
// `leaf` to the last component. A folder itself is opened as "{rel}/." ("."
// for the root). With `create`, missing folders are made, and `created`
// (when given) gets the relative path of each one made ("" for the root).
Result<int> open_parent(const std::filesystem::path& root, const std::string& rel, bool create, std::string& leaf,
                        std::vector<std::string>* created = nullptr);

// The folder of a relative path, "" for the root.
std::string folder_of(const std::string& rel);

// fsync of each named file (or, with `folders`, each named folder, "" the
// root) below the root, on up to `threads` threads at once, so the file
// system commits them together instead of one after another. Names gone
// since they were noted are passed over. The first failure is the result.
Status fsync_below(const std::filesystem::path& root, const std::vector<std::string>& rels, bool folders,
                   size_t threads);

// Starts the disk writes of files just written, on an Env job of its own,
// so that the flush at the end of a run finds most of their pages on the disk
// and the threads that copy do not wait for the device. push() takes the
// descriptor and closes it once its writes are started; with too many
// waiting, or no job (the app is closing), the caller starts them itself.
class WritebackQueue {
 public:
  WritebackQueue() = default;
  WritebackQueue(const WritebackQueue&) = delete;
  WritebackQueue& operator=(const WritebackQueue&) = delete;
  ~WritebackQueue();
  void push(int fd);
  // Returns once every file pushed so far has had its writes started.
  void drain();

 private:
  void run(std::stop_token stop);

  std::mutex mu_;
  std::condition_variable_any cv_;
  std::vector<int> waiting_;
  bool busy_ = false;     // a batch taken from waiting_ is being started
  bool stop_ = false;     // the owner ends
  bool running_ = false;  // the job takes what is pushed
  Job job_;
};

}  // namespace zudoze::sync
