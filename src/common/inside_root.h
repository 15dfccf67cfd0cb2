// Opening a file that outside text names (a picture a note links, an
// attachment a mail points at): what counts is the file the name leads to,
// not the name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "fs.h"
#include "result.h"

namespace zudoze {

// Pictures and attachments the app reads whole stay far below this.
inline constexpr uint64_t kOutsideFileCap = uint64_t{256} << 20;

struct InsideFile {
  UniqueFd fd;        // open for reading, blocking mode, offset 0
  fs::path real;      // the path with every link resolved
  uint64_t size = 0;  // as the open file says
};

// Opens `path` for reading only when
//  - its real path (every link resolved) lies inside the real path of
//    `root`, or `root` is empty (the user named this very file);
//  - it is a regular file: a FIFO, socket or device is never opened for
//    reading, so nothing blocks and nothing streams without end, and the
//    kernel's made-up files (/proc, /sys) count as none;
//  - its size is at most `max_bytes`.
// The file opened is checked again after opening, so a name swapped in
// between is refused too. Errors: "Not found", "Outside the allowed folder",
// "Not a regular file", "Larger than N bytes", or the os error text.
Result<InsideFile> open_inside_root(const fs::path& path, const fs::path& root, uint64_t max_bytes = kOutsideFileCap);

// The whole file, through open_inside_root.
Result<std::string> read_inside_root(const fs::path& path, const fs::path& root, uint64_t max_bytes = kOutsideFileCap);

// The picture type of these bytes by their first bytes ("png", "jpeg",
// "gif", "webp", "bmp", "svg", "avif", "heic", "ico", "tiff"), or "" when
// they are not a picture this app shows.
std::string sniff_picture(std::string_view bytes);

}  // namespace zudoze
