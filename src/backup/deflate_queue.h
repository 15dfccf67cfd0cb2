// Compresses files for an archive on several threads while the archive is
// written in its own order: entry i is read and deflated ahead of time on the
// Env's compute pool, and the writer takes the results one by one (deflating
// one itself when no pool thread got to it yet). Only a window of entries past
// the one being written is held in memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/env.h"
#include "common/fs.h"
#include "common/result.h"

namespace zudoze::backup {

struct Deflated {
  std::string data;   // raw deflate stream, level 6; emptied by release()
  uint64_t size = 0;  // bytes before compression
  uint64_t compressed = 0;
  uint32_t crc = 0;
  int read_errno = 0;  // the read's failure, if any
};

class DeflateQueue {
 public:
  // `threads`: the processors to keep busy; a few times that many entries
  // are read ahead (on the pool's threads, as many side by side as it has).
  DeflateQueue(std::vector<fs::path> files, size_t threads);
  ~DeflateQueue();  // drops the entries not yet started and waits for the running ones
  DeflateQueue(const DeflateQueue&) = delete;
  DeflateQueue& operator=(const DeflateQueue&) = delete;

  size_t size() const { return files_.size(); }
  // Waits until entry i is compressed. The reference stays valid until release(i).
  const Deflated& get(size_t i);
  void release(size_t i);

 private:
  enum class Step : char { Waiting, Running, Done };
  void post_until(size_t end);  // with mu_ held
  void run(size_t i);           // once per entry, by whoever comes first

  std::vector<fs::path> files_;
  std::vector<Deflated> results_;
  std::vector<Step> steps_;
  size_t window_;
  size_t posted_ = 0;
  bool cancelled_ = false;
  std::mutex mu_;
  std::condition_variable cv_;
  TaskGroup group_;
};

// Raw deflate (no zlib header) of `in` at level 6, as ZIP entries hold it.
// False only when zlib runs out of memory.
bool deflate_raw(std::string_view in, std::string& out);

}  // namespace zudoze::backup
