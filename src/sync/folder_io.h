// File-system steps shared by the folder store, its listing walk and its
// flush: times, hashing a file, and opening below a root without ever
// following a link.
#pragma once

#include <time.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace zudoze::sync {

// Milliseconds since the epoch, 0 before it.
uint64_t timespec_ms(const struct timespec& t);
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

}  // namespace zudoze::sync
