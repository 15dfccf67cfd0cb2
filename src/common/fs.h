// File-system helpers that must exist exactly once: error texts, atomic
// replacement, no-replace renames, checked path joins and private temp files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "result.h"

namespace zudoze {

namespace fs = std::filesystem;

class Env;

// "<system message> (os error N)" for an errno value.
std::string os_error_text(int errnum);
// The same for the current errno.
std::string last_os_error();
// os_error_text for a std::error_code from <filesystem>.
std::string os_error_text(const std::error_code& ec);

// Whole-file read; fails with the os error text.
Result<std::string> read_file(const fs::path& path);
// Everything left to read on `fd`, which stays open; a read error fails.
Result<std::string> read_fd_to_end(int fd);

// Replaces (or creates) `path` with `data` safely: writes a temporary file in
// the same folder, flushes it, and renames it over the target. On failure the
// old file is untouched. A new file is created with `mode` (filtered by the
// umask) from its first byte on; a replaced one keeps its permission bits,
// less any read or write permission `mode` does not grant, so a secret file
// (0600) is never readable by others even for a moment. A file this user
// may not write is refused ("Read-only file: <path>"). Where the folder
// refuses new entries the file is rewritten in place with its old text kept
// in the write journal (write_journal.h) until the new one is on disk; with
// no journal that is refused too ("Read-only folder: <path>").
Status write_file_atomic(const fs::path& path, std::string_view data, mode_t mode = 0666);

// Creates `path` only if nothing exists there (O_EXCL), writes `data` and
// flushes. Fails with EEXIST's text when the name is taken.
Status write_file_exclusive(const fs::path& path, std::string_view data, int mode = 0644);

// Renames without ever replacing an existing target (renameat2 with
// RENAME_NOREPLACE; falls back to link+unlink for files where unsupported).
// A rename that only changes letter case of the same entry is allowed.
Status rename_noreplace(const fs::path& from, const fs::path& to);

// Checks a relative path that comes from outside before it is joined to a
// root: refuses empty paths, absolute paths, "\" anywhere, NUL, and any
// component that is empty, "." or "..". Returns the joined path.
Result<fs::path> join_relative(const fs::path& root, std::string_view rel);
bool is_safe_relative(std::string_view rel);

// A private folder for this user's temporary files: $XDG_RUNTIME_DIR or the
// system temp folder, subfolder "zudoze-<uid>", mode 0700, refused if it is a
// link or owned by someone else.
Result<fs::path> private_temp_dir();

// Creates `dir` (and missing parents) for this user alone: the folder itself
// ends up 0700 (an existing one of ours is narrowed to it), so what the app
// keeps there (sync records, diagnostics, tokens) is not readable by other
// local users. Refused when it is a link or someone else's.
Status create_private_dir(const fs::path& dir);

// A new, uniquely named file inside private_temp_dir(), created 0600 with
// O_EXCL|O_NOFOLLOW. `prefix` and `suffix` shape the name.
Result<fs::path> create_private_temp_file(std::string_view prefix, std::string_view suffix);

// An open file descriptor, closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    reset(o.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  // Hands the descriptor over; nothing is closed here any more.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Opening a file, the one way the native side does it: through the Env in
// use on this thread (`Env::current()` in env.h) or the one given, so a test
// can see or refuse what a service opens. -1 with errno set when the open
// fails, as `::open` answers; the flags are passed on as they are.
UniqueFd open_fd(const fs::path& path, int flags, mode_t mode = 0);
UniqueFd open_fd(Env& env, const fs::path& path, int flags, mode_t mode = 0);
// The same for `name` inside the folder open as `dir_fd` (`::openat`).
UniqueFd open_fd_at(int dir_fd, const char* name, int flags, mode_t mode = 0);

// Writes all of `data` to `fd`, repeating short and interrupted writes.
// False with errno set when a write fails.
bool write_all_fd(int fd, std::string_view data);
// Reads until `want` bytes or the end of the file, repeating interrupted
// reads. The count read, or -1 with errno set.
ssize_t read_full_fd(int fd, void* buf, size_t want);
// The same at a position of the file, leaving its offset as it is.
bool write_all_at_fd(int fd, std::string_view data, off_t offset);
ssize_t read_full_at_fd(int fd, void* buf, size_t want, off_t offset);

// Removes a file when it goes out of scope (temporary files on every path out).
class ScopedRemove {
 public:
  explicit ScopedRemove(fs::path p = {}) : path_(std::move(p)) {}
  ScopedRemove(const ScopedRemove&) = delete;
  ScopedRemove& operator=(const ScopedRemove&) = delete;
  ~ScopedRemove();
  void reset(fs::path p = {});
  void release() { path_.clear(); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Milliseconds since the Unix epoch, from the wall clock.
int64_t now_unix_ms();

// Milliseconds since the Unix epoch of a file time; 0 for a time before it
// (a file stamped before 1970 sorts as oldest rather than wrapping round).
uint64_t timespec_ms(const struct timespec& t);
uint64_t timespec_ms(const struct statx_timestamp& t);
// A file's modification time in those milliseconds.
inline uint64_t mtime_ms(const struct stat& st) { return timespec_ms(st.st_mtim); }

// True when `s` is valid UTF-8.
bool is_valid_utf8(std::string_view s);

}  // namespace zudoze
