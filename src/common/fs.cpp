#include "fs.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZUDOZE_UTF8_AVX2 1
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "env.h"
#include "text.h"
#include "write_journal.h"

namespace zudoze {

std::string os_error_text(int errnum) {
  char buf[256];
  const char* msg = strerror_r(errnum, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(errnum) + ")";
}

std::string last_os_error() { return os_error_text(errno); }

std::string os_error_text(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error_text(ec.value());
  return ec.message();
}

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

UniqueFd open_fd(const fs::path& path, int flags, mode_t mode) { return Env::current().open(path, flags, mode); }

UniqueFd open_fd(Env& env, const fs::path& path, int flags, mode_t mode) { return env.open(path, flags, mode); }

UniqueFd open_fd_at(int dir_fd, const char* name, int flags, mode_t mode) {
  return Env::current().open_at(dir_fd, name, flags, mode);
}

namespace {

// Writes all of `data`, calling `put(bytes, count, done)` until it is taken,
// through interruptions; false on the first failure.
template <class Put>
bool write_all(std::string_view data, const Put& put) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = put(data.data() + done, data.size() - done, done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// Reads up to `want` bytes, calling `get(into, count, done)` until the end or
// `want`; the count read, or -1 on a failure.
template <class Get>
ssize_t read_full(void* buf, size_t want, const Get& get) {
  auto* p = static_cast<char*>(buf);
  size_t got = 0;
  while (got < want) {
    ssize_t n = get(p + got, want - got, got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

bool write_all_fd(int fd, std::string_view data) {
  return write_all(data, [fd](const char* p, size_t n, size_t) { return ::write(fd, p, n); });
}

bool write_all_at_fd(int fd, std::string_view data, off_t offset) {
  return write_all(data, [fd, offset](const char* p, size_t n, size_t done) {
    return ::pwrite(fd, p, n, offset + static_cast<off_t>(done));
  });
}

ssize_t read_full_at_fd(int fd, void* buf, size_t want, off_t offset) {
  return read_full(buf, want, [fd, offset](char* p, size_t n, size_t done) {
    return ::pread(fd, p, n, offset + static_cast<off_t>(done));
  });
}

ssize_t read_full_fd(int fd, void* buf, size_t want) {
  return read_full(buf, want, [fd](char* p, size_t n, size_t) { return ::read(fd, p, n); });
}

namespace {

std::string random_suffix() {
  static std::atomic<uint64_t> counter{0};
  std::random_device rd;
  uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd() ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

}  // namespace

Result<std::string> read_file(const fs::path& path) {
  const UniqueFd fd = open_fd(path, O_RDONLY | O_CLOEXEC);
  if (fd.get() < 0) return err(last_os_error());
  return read_fd_to_end(fd.get());
}

Result<std::string> read_fd_to_end(int fd) {
  std::string out;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return err(last_os_error());
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

namespace {

// Whether this user may change the file itself. Root passes every mode
// check, so for root a file nobody may write counts as read-only too.
bool user_may_write(const fs::path& path, const struct stat& st) {
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 &&
      (errno == EACCES || errno == EPERM || errno == EROFS))
    return false;
  return ::geteuid() != 0 || (st.st_mode & 0222) != 0;
}

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view data, mode_t mode) {
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  struct stat st {};
  bool existed = ::stat(path.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return err(os_error_text(EISDIR));
  // Replacing the entry would go round the file's own protection.
  if (existed && !user_may_write(path, st)) return err("Read-only file: " + path.string());
  // The temporary name has a fixed length whatever the target's, so a target
  // whose name is near the system's limit can still be replaced. A new file
  // gets `mode` filtered by the umask (the system applies it at creation;
  // the process-wide umask is never changed); a replaced one keeps its mode,
  // set on the descriptor, less the read and write bits `mode` withholds.
  const fs::path tmp = dir / (".zudoze-" + random_suffix() + ".tmp");
  InFlightFile in_flight(tmp);
  int fd = open_fd(tmp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, existed ? 0600 : mode & 07777).release();
  if (fd < 0) {
    int e = errno;
    in_flight.release();
    // The folder may refuse new entries while the file itself is writable:
    // then the file is rewritten in place, its old text kept safe until the
    // new one is on disk.
    if ((e == EACCES || e == EPERM || e == EROFS) && existed) {
      const UniqueFd g = open_fd(path, O_RDWR | O_CLOEXEC);
      if (g.get() < 0) return err(last_os_error());
      const int wfd = g.get();
      const mode_t narrowed = st.st_mode & 07777 & (mode | 07111);
      if (narrowed != (st.st_mode & 07777) && ::fchmod(wfd, narrowed) != 0) return err(last_os_error());
      return rewrite_in_place_journaled(path, wfd, data);
    }
    return err(os_error_text(e));
  }
  const mode_t kept = st.st_mode & 07777 & (mode | 07111);
  bool ok;
  {
    UniqueFd guard(fd);
    ok = write_all_fd(fd, data) && (!existed || ::fchmod(fd, kept) == 0) && ::fsync(fd) == 0;
    if (!ok) {
      int e = errno;
      ::unlink(tmp.c_str());
      return err(os_error_text(e));
    }
    if (existed) {
      // Keep the owner where we may (root writing a user's file).
      if (::fchown(fd, st.st_uid, st.st_gid) != 0) { /* not ours to change: keep ours */
      }
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int e = errno;
    ::unlink(tmp.c_str());
    return err(os_error_text(e));
  }
  if (const UniqueFd dfd = open_fd(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd.get() >= 0) ::fsync(dfd.get());
  return {};
}

Status write_file_exclusive(const fs::path& path, std::string_view data, int mode) {
  const UniqueFd guard = open_fd(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
  const int fd = guard.get();
  if (fd < 0) return err(last_os_error());
  if (!write_all_fd(fd, data) || ::fsync(fd) != 0) {
    int e = errno;
    ::unlink(path.c_str());
    return err(os_error_text(e));
  }
  return {};
}

Status rename_noreplace(const fs::path& from, const fs::path& to) {
  // Same entry under another letter case, or the very same path: a plain
  // rename cannot replace anything else.
  struct stat a {
  }, b{};
  if (::lstat(from.c_str(), &a) == 0 && ::lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
    if (::rename(from.c_str(), to.c_str()) != 0) return err(last_os_error());
    return {};
  }
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  int e = errno;
  if (e != EINVAL && e != ENOSYS) return err(os_error_text(e));
  // File systems without RENAME_NOREPLACE: link + unlink never replaces for
  // files; folders are checked then renamed (a narrow window remains).
  if (::lstat(from.c_str(), &a) != 0) return err(last_os_error());
  if (!S_ISDIR(a.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) return err(last_os_error());
    if (::unlink(from.c_str()) != 0) {
      int e2 = errno;
      ::unlink(to.c_str());
      return err(os_error_text(e2));
    }
    return {};
  }
  if (::lstat(to.c_str(), &b) == 0) return err(os_error_text(EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return err(last_os_error());
  return {};
}

bool is_safe_relative(std::string_view rel) {
  if (rel.empty() || rel.front() == '/') return false;
  if (rel.find('\\') != std::string_view::npos) return false;
  if (rel.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    size_t slash = rel.find('/', start);
    std::string_view part = rel.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

Result<fs::path> join_relative(const fs::path& root, std::string_view rel) {
  if (!is_safe_relative(rel)) return err("Refusing unsafe path: " + std::string(rel));
  return root / fs::path(std::string(rel));
}

Result<fs::path> private_temp_dir() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  fs::path base;
  struct stat st {};
  if (runtime && *runtime && ::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
    base = runtime;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    base = (tmp && *tmp) ? tmp : "/tmp";
  }
  fs::path dir = base / ("zudoze-" + std::to_string(::getuid()));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err(last_os_error());
  if (::lstat(dir.c_str(), &st) != 0) return err(last_os_error());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return err("Temporary folder is not private: " + dir.string());
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return err(last_os_error());
  return dir;
}

Status create_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (ec) return err(os_error_text(ec));
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err(last_os_error());
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return err(last_os_error());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return err("The folder is not private: " + dir.string());
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return err(last_os_error());
  return {};
}

Result<fs::path> create_private_temp_file(std::string_view prefix, std::string_view suffix) {
  auto dir = private_temp_dir();
  if (!dir) return std::move(dir).take_error();
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path p = *dir / (std::string(prefix) + random_suffix() + std::string(suffix));
    if (open_fd(p, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600).get() >= 0) return p;
    if (errno != EEXIST) return err(last_os_error());
  }
  return err(os_error_text(EEXIST));
}

ScopedRemove::~ScopedRemove() { reset(); }

void ScopedRemove::reset(fs::path p) {
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove(path_, ec);
  }
  path_ = std::move(p);
}

int64_t now_unix_ms() { return static_cast<int64_t>(Env::process().unix_ms()); }

uint64_t timespec_ms(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<uint64_t>(t.tv_sec) * 1000 + static_cast<uint64_t>(t.tv_nsec) / 1000000;
}

uint64_t timespec_ms(const struct statx_timestamp& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<uint64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

#if defined(ZUDOZE_UTF8_AVX2)
namespace {

// The whole check 32 bytes at a time, without a branch per character: each
// byte's class and the class of the byte before it are looked up in small
// tables whose bits name the faults a pair can show (too short, too long,
// overlong, surrogate, above U+10FFFF, a stray continuation); a fault is a
// bit left set in all three lookups. Third and fourth bytes are checked by
// comparing where continuation bytes must be with where they are.
constexpr uint8_t kTooShort = 1 << 0, kTooLong = 1 << 1, kOverlong3 = 1 << 2, kTooLarge = 1 << 3, kSurrogate = 1 << 4,
                  kOverlong2 = 1 << 5, kTooLarge1000 = 1 << 6, kOverlong4 = 1 << 6, kTwoConts = 1 << 7,
                  kCarry = kTooShort | kTooLong | kTwoConts;

__attribute__((target("avx2"))) inline __m256i table16(uint8_t a0, uint8_t a1, uint8_t a2, uint8_t a3, uint8_t a4,
                                                       uint8_t a5, uint8_t a6, uint8_t a7, uint8_t a8, uint8_t a9,
                                                       uint8_t a10, uint8_t a11, uint8_t a12, uint8_t a13, uint8_t a14,
                                                       uint8_t a15) {
  const __m128i t =
      _mm_setr_epi8(static_cast<char>(a0), static_cast<char>(a1), static_cast<char>(a2), static_cast<char>(a3),
                    static_cast<char>(a4), static_cast<char>(a5), static_cast<char>(a6), static_cast<char>(a7),
                    static_cast<char>(a8), static_cast<char>(a9), static_cast<char>(a10), static_cast<char>(a11),
                    static_cast<char>(a12), static_cast<char>(a13), static_cast<char>(a14), static_cast<char>(a15));
  return _mm256_broadcastsi128_si256(t);
}

struct Utf8Blocks {
  __m256i error, prev, prev_incomplete;
};

__attribute__((target("avx2"))) inline void utf8_block(Utf8Blocks& st, __m256i in) {
  const __m256i high1 =
      table16(kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTwoConts, kTwoConts,
              kTwoConts, kTwoConts, kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
              kTooShort | kTooLarge | kTooLarge1000 | kOverlong4);
  const uint8_t big = kCarry | kTooLarge | kTooLarge1000;
  const __m256i low1 = table16(kCarry | kOverlong3 | kOverlong2 | kOverlong4, kCarry | kOverlong2, kCarry, kCarry,
                               kCarry | kTooLarge, big, big, big, big, big, big, big, big, big | kSurrogate, big, big);
  const uint8_t cont = kTooLong | kOverlong2 | kTwoConts;
  const __m256i high2 =
      table16(kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
              cont | kOverlong3 | kTooLarge1000 | kOverlong4, cont | kOverlong3 | kTooLarge,
              cont | kSurrogate | kTooLarge, cont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  // Lead bytes that still want continuation bytes when the text ends here.
  const __m256i incomplete_above = _mm256_setr_epi8(
      -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
      -1, static_cast<char>(0xF0 - 1), static_cast<char>(0xE0 - 1), static_cast<char>(0xC0 - 1));
  const __m256i carried = _mm256_permute2x128_si256(st.prev, in, 0x21);
  const __m256i prev1 = _mm256_alignr_epi8(in, carried, 15);
  const __m256i prev2 = _mm256_alignr_epi8(in, carried, 14);
  const __m256i prev3 = _mm256_alignr_epi8(in, carried, 13);
  const __m256i b1h = _mm256_shuffle_epi8(high1, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble));
  const __m256i b1l = _mm256_shuffle_epi8(low1, _mm256_and_si256(prev1, nibble));
  const __m256i b2h = _mm256_shuffle_epi8(high2, _mm256_and_si256(_mm256_srli_epi16(in, 4), nibble));
  const __m256i special = _mm256_and_si256(_mm256_and_si256(b1h, b1l), b2h);
  const __m256i must23 = _mm256_or_si256(_mm256_subs_epu8(prev2, _mm256_set1_epi8(static_cast<char>(0xE0 - 0x80))),
                                         _mm256_subs_epu8(prev3, _mm256_set1_epi8(static_cast<char>(0xF0 - 0x80))));
  const __m256i must23_80 = _mm256_and_si256(must23, _mm256_set1_epi8(static_cast<char>(0x80)));
  st.error = _mm256_or_si256(st.error, _mm256_xor_si256(must23_80, special));
  st.prev_incomplete = _mm256_subs_epu8(in, incomplete_above);
  st.prev = in;
}

__attribute__((target("avx2"))) bool is_valid_utf8_avx2(const unsigned char* p, size_t n) {
  Utf8Blocks st{_mm256_setzero_si256(), _mm256_setzero_si256(), _mm256_setzero_si256()};
  size_t i = 0;
  // ASCII up to the first other byte is passed over 64 bytes at a time; from
  // there on every block takes the whole check, which costs less than
  // guessing block by block in a text that mixes the two (the bytes before
  // are ASCII, as the zeros the check starts from).
  for (; i + 64 <= n; i += 64) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0) break;
  }
  for (; i + 32 <= n; i += 32) {
    utf8_block(st, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)));
    // An early answer for texts that are not UTF-8 at all.
    if ((i & 4095) == 4064 && !_mm256_testz_si256(st.error, st.error)) return false;
  }
  if (i < n) {
    alignas(32) unsigned char tail[32] = {};
    std::memcpy(tail, p + i, n - i);
    utf8_block(st, _mm256_load_si256(reinterpret_cast<const __m256i*>(tail)));
  } else {
    st.error = _mm256_or_si256(st.error, st.prev_incomplete);
  }
  return _mm256_testz_si256(st.error, st.error);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");

}  // namespace
#endif

bool is_valid_utf8(std::string_view s) {
#if defined(ZUDOZE_UTF8_AVX2)
  if (kHasAvx2) return is_valid_utf8_avx2(reinterpret_cast<const unsigned char*>(s.data()), s.size());
#endif
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  // Most notes are mostly ASCII even when they hold other letters here and
  // there: runs of ASCII are passed over in blocks.
  while (i < n) {
#if defined(__SSE2__)
    // Sixteen bytes at a time, and straight to the first non-ASCII one.
    if (i + 16 <= n) {
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
      if (mask == 0) {
        i += 16;
        continue;
      }
      i += static_cast<size_t>(__builtin_ctz(mask));
    }
#else
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ull)) {
        i += 8;
        continue;
      }
    }
#endif
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    // The common two- and three-byte letters inline; the rest, and every
    // fault, through the shared decoder.
    if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (p[i + 1] & 0xC0) == 0x80) {
      i += 2;
      continue;
    }
    if ((c & 0xF0) == 0xE0 && i + 2 < n && (p[i + 2] & 0xC0) == 0x80) {
      const unsigned char b = p[i + 1];
      if (b >= (c == 0xE0 ? 0xA0 : 0x80) && b <= (c == 0xED ? 0x9F : 0xBF)) {
        i += 3;
        continue;
      }
    }
    size_t bad = 0;
    const size_t len = utf8_sequence(p + i, n - i, bad);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace zudoze
