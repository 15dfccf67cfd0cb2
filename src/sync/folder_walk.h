// Listing a folder for a sync: every file below a root with its content
// hash, reading only the files that changed since the last listing.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "sync/sync_types.h"

namespace zudoze::sync {

// A file as a listing saw it, with the hash made from its content then.
struct KnownFile {
  uint64_t size = 0;
  int64_t mtime_ns = 0;
  int64_t ctime_ns = 0;
  uint64_t inode = 0;
  std::string hash;
  bool settled = true;  // kept between runs only when settled
};
using KnownFiles = std::unordered_map<std::string, KnownFile>;

// True when the file's size, both times and inode are all still what `known`
// recorded: only then is its hash taken without reading the file.
bool still_known(const KnownFile& known, const struct stat& now);

struct FolderListing {
  std::vector<StoreEntry> entries;  // in the byte order of their paths, as far as the system tells folders apart
  KnownFiles known;                 // what this listing saw, for the next one
  uint64_t hashed = 0;              // files read and hashed
};

// Lists every file below `root` that a sync carries (see SyncStore::list):
// names that is_skipped_store_name refuses, links, and what is neither a
// file nor a folder are passed over; a name that is not UTF-8 is listed
// with an empty hash, unread. Folders are read on up to `threads` threads.
// A file still_known by `known` takes its hash from there (on success its
// entry moves from `known` into the result); any other is read and hashed.
// Files whose times lie within `settle_ns` of the wall clock are marked
// unsettled: a coarse clock could still hide a second write. Any failure to
// read a folder or a file fails the whole listing, and then `known` is left
// as it was.
Result<FolderListing> walk_folder(const std::filesystem::path& root, KnownFiles& known, int64_t settle_ns,
                                  size_t threads);

}  // namespace zudoze::sync
