/*
 * Writes zip archives through libzip and extracts entries from them. A ZipWriter is created, given
 * entries and then finished; libzip reads the sources and writes the archive only during finish,
 * so whatever a source points to must stay alive until then. Output passes through a sink that
 * owns the descriptor. For reading, an entry name is split into checked components, folders are
 * opened one level at a time, and an entry is unpacked beside its target and then renamed over it.
 */
#include "backup/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>

#include "backup/deflate_queue.h"
#include "common/text.h"
#include "common/write_journal.h"

namespace zudoze::backup {

// Splits on both kinds of slash and resolves "." and ".." in the text: "a/./b//../c" gives a and
// c. A ".." with nothing left to remove refuses the name, as "../x" or "a/../../x" would leave the
// target folder. A name such as "." gives an empty list, which is not a refusal, so a caller must
// expect no components.
std::optional<std::vector<std::string>> safe_entry_components(std::string_view name) {
  if (name.find('\0') != std::string_view::npos) return std::nullopt;
  if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;  // root or network prefix
  // A drive prefix is refused even without a slash after it, as in "C:x".
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return std::nullopt;
  std::vector<std::string> parts;
  size_t start = 0;
  // The bound includes name.size(), so a trailing slash yields one last empty part, which is
  // skipped, and the loop then ends.
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  return parts;
}

bool is_folder_entry(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

// ---------------------------------------------------------------------------
// Writer: libzip writes through this sink straight into our descriptor.

struct ZipWriter::Sink {
  // 8 MiB of output between two write-back hints.
  static constexpr size_t kWritebackStep = size_t{8} << 20;
  // Owned: the destructor closes it unless finish has already taken it and set this to -1.
  int fd = -1;
  bool sync = false;
  size_t unflushed = 0;
  zip_error_t error;
  Sink() { zip_error_init(&error); }
  ~Sink() {
    if (fd >= 0) ::close(fd);
    zip_error_fini(&error);
  }

  // Records the error where ZIP_SOURCE_ERROR can fetch it, since the callback itself can only
  // answer -1.
  zip_int64_t fail(int ze, int sys) {
    zip_error_set(&error, ze, sys);
    return -1;
  }

  static zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<Sink*>(ud);
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE,
                                              ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE,
                                              ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
      case ZIP_SOURCE_STAT:
        // A new archive: nothing to read back.
        return s->fail(ZIP_ER_READ, ENOENT);
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
      case ZIP_SOURCE_BEGIN_WRITE:
        // Truncating and rewinding together matter: offsets libzip asks for later count from the
        // start of the file.
        if (::ftruncate(s->fd, 0) != 0 || ::lseek(s->fd, 0, SEEK_SET) < 0) return s->fail(ZIP_ER_WRITE, errno);
        return 0;
      case ZIP_SOURCE_WRITE:
        if (!write_all_fd(s->fd, std::string_view(static_cast<const char*>(data), len)))
          return s->fail(ZIP_ER_WRITE, errno);
        s->unflushed += len;
        if (s->sync && s->unflushed >= kWritebackStep) {
          // Start the disk's write-back now, so the flush at the end waits
          // for little; only a hint, the flush is what makes it durable.
          ::sync_file_range(s->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
          s->unflushed = 0;
        }
        return static_cast<zip_int64_t>(len);
      case ZIP_SOURCE_SEEK_WRITE: {
        // The macro gives null and sets the error when the passed data is too short for the
        // structure.
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error);
        if (!args) return -1;
        if (::lseek(s->fd, args->offset, args->whence) < 0) return s->fail(ZIP_ER_SEEK, errno);
        return 0;
      }
      case ZIP_SOURCE_TELL_WRITE: {
        off_t off = ::lseek(s->fd, 0, SEEK_CUR);
        if (off < 0) return s->fail(ZIP_ER_TELL, errno);
        return off;
      }
      // The last step of a successful close. A failed fsync fails the commit, and so zip_close,
      // instead of reporting a backup that may not be on the disk.
      case ZIP_SOURCE_COMMIT_WRITE:
        if (s->sync && ::fsync(s->fd) != 0) return s->fail(ZIP_ER_WRITE, errno);
        return 0;
      case ZIP_SOURCE_ROLLBACK_WRITE:
      case ZIP_SOURCE_REMOVE:
      // Nothing is freed here, because the ZipWriter owns the sink, not libzip. Rollback and
      // removal leave the file in place, so cleaning up after a failure is up to the caller.
      case ZIP_SOURCE_FREE:
        return 0;
      default:
        return s->fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }
};

namespace {
std::string error_text(zip_error_t* e) { return zip_error_strerror(e); }
}  // namespace

std::string zip_error_text(::zip* za) { return zip_error_strerror(zip_get_error(za)); }

// An existing file is emptied at once, and O_NOFOLLOW refuses a symbolic link as the last part of
// the path. The sync flag can be set after create_on because nothing is written before finish.
Result<std::unique_ptr<ZipWriter>> ZipWriter::create(const fs::path& path, bool sync) {
  const int fd = open_fd(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666).release();
  if (fd < 0) return err(last_os_error());
  auto w = create_on(fd);
  if (w) (*w)->sink_->sync = sync;
  return w;
}

// Takes over the descriptor: the sink holds it from the start, so an error return below closes it
// too.
Result<std::unique_ptr<ZipWriter>> ZipWriter::create_on(int fd) {
  std::unique_ptr<ZipWriter> w(new ZipWriter());
  w->sink_ = std::make_unique<Sink>();
  w->sink_->fd = fd;

  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_function_create(&Sink::callback, w->sink_.get(), &ze);
  if (!src) {
    std::string t = error_text(&ze);
    zip_error_fini(&ze);
    return err(t);
  }
  w->za_ = zip_open_from_source(src, ZIP_CREATE | ZIP_TRUNCATE, &ze);
  if (!w->za_) {
    // After a failed open the source still belongs to this code; after a successful one it belongs
    // to the archive.
    zip_source_free(src);
    std::string t = error_text(&ze);
    zip_error_fini(&ze);
    return err(t);
  }
  zip_error_fini(&ze);

  // Every entry carries the moment the archive was begun, in UTC: the DOS
  // fields have no zone, and local time would shift with the reader's zone.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  int year = tm.tm_year + 1900;
  // The DOS year has 7 bits counted from 1980, so 2107 is the last one that fits.
  if (year < 1980) year = 1980;
  if (year > 2107) year = 2107;
  // Worked example: 6 May 2024, 13:30:45 gives the date 44<<9 | 5<<5 | 6 = 22694 and the time
  // 13<<11 | 30<<5 | 22 = 27606. Seconds are stored halved, so 45 reads back as 44.
  w->dos_date_ = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  w->dos_time_ = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  return w;
}

// Discarding writes nothing. It runs in the destructor's body, while the sink and the deflate
// entries that libzip's callbacks point to still exist.
ZipWriter::~ZipWriter() {
  if (za_) zip_discard(za_);
}

// Finishes what each add method starts: deflate at level 6, the common time stamp, and Unix
// attributes, whose mode sits in the upper 16 bits (a regular file, rw-r--r--). The count it keeps
// tells finish whether the archive is empty.
Status ZipWriter::configure(int64_t index) {
  const auto i = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(za_, i, ZIP_CM_DEFLATE, 6) != 0 ||
      zip_file_set_dostime(za_, i, dos_time_, dos_date_, 0) != 0 ||
      zip_file_set_external_attributes(za_, i, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0)
    return err(zip_error_text(za_));
  ++entries_;
  return {};
}

Status ZipWriter::add_bytes(const std::string& entry, std::string data) {
  // The buffer source takes a copy it frees itself.
  void* copy = std::malloc(data.size() ? data.size() : 1);
  if (!copy) return err(os_error_text(ENOMEM));
  std::memcpy(copy, data.data(), data.size());
  // The final 1 hands the copy to the source, so from here on freeing the source frees the copy as
  // well.
  zip_source_t* src = zip_source_buffer(za_, copy, data.size(), 1);
  if (!src) {
    std::free(copy);
    return err(zip_error_text(za_));
  }
  zip_int64_t idx = zip_file_add(za_, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
  // zip_file_add takes the source over only when it succeeds; on failure it must be freed here.
  if (idx < 0) {
    zip_source_free(src);
    return err(zip_error_text(za_));
  }
  return configure(idx);
}

// The content is read during finish, not now, so the file must stay in place until then. The
// length -1 means up to its end.
Status ZipWriter::add_file(const std::string& entry, const fs::path& file) {
  zip_source_t* src = zip_source_file(za_, file.c_str(), 0, -1);
  if (!src) return err(zip_error_text(za_));
  zip_int64_t idx = zip_file_add(za_, entry.c_str(), src, ZIP_FL_ENC_UTF_8);
  if (idx < 0) {
    zip_source_free(src);
    return err(zip_error_text(za_));
  }
  return configure(idx);
}

// Entries compressed ahead of time: libzip takes their deflate streams as they
// are, with the sizes and CRC given by the stat answer.
struct ZipWriter::Deflating {
  struct Entry {
    DeflateQueue* queue;
    size_t index;
    // Borrowed from the queue between open and close; release ends its use.
    const Deflated* data = nullptr;
    size_t pos = 0;
    zip_error_t error;
  };
  std::unique_ptr<DeflateQueue> queue;
  std::vector<std::unique_ptr<Entry>> entries;

  ~Deflating() {
    for (auto& e : entries) zip_error_fini(&e->error);
  }

  static zip_int64_t callback(void* ud, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* e = static_cast<Entry*>(ud);
    switch (cmd) {
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &e->error);
        if (!st) return -1;
        // A file that could not be read is reported here and again on open, with its errno, so
        // zip_close fails instead of storing a wrong entry.
        const Deflated& d = e->queue->get(e->index);
        if (d.read_errno != 0) {
          zip_error_set(&e->error, ZIP_ER_READ, d.read_errno);
          return -1;
        }
        zip_stat_init(st);
        // Giving the method, both sizes and the CRC together is what lets libzip copy the stream
        // without compressing it again.
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        st->size = d.size;
        st->comp_size = d.compressed;
        st->comp_method = ZIP_CM_DEFLATE;
        st->crc = d.crc;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_OPEN: {
        const Deflated& d = e->queue->get(e->index);
        if (d.read_errno != 0) {
          zip_error_set(&e->error, ZIP_ER_READ, d.read_errno);
          return -1;
        }
        e->data = &d;
        e->pos = 0;
        return 0;
      }
      case ZIP_SOURCE_READ: {
        // At the end of the stream n is 0, which libzip takes as end of data: 10 bytes read in
        // steps of 8 give 8, 2 and 0.
        const size_t n = std::min<size_t>(len, e->data->data.size() - e->pos);
        std::memcpy(data, e->data->data.data() + e->pos, n);
        e->pos += n;
        return static_cast<zip_int64_t>(n);
      }
      case ZIP_SOURCE_CLOSE:
        // Written: its memory goes back before the next entries are compressed.
        e->queue->release(e->index);
        e->data = nullptr;
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&e->error, data, len);
      case ZIP_SOURCE_FREE:
        return 0;
      default:
        zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }
};

// Works once per writer: a second call would replace the queue and the entries that earlier
// sources still point to. Entry names and files pair up by position, and that index is also the
// one used in the queue.
Status ZipWriter::add_deflated(const std::vector<std::pair<std::string, fs::path>>& entries, size_t threads) {
  if (deflating_) return err("entries were already added");
  std::vector<fs::path> files;
  files.reserve(entries.size());
  for (const auto& e : entries) files.push_back(e.second);
  deflating_ = std::make_unique<Deflating>();
  deflating_->queue = std::make_unique<DeflateQueue>(std::move(files), threads);
  for (size_t i = 0; i < entries.size(); ++i) {
    auto entry = std::make_unique<Deflating::Entry>();
    entry->queue = deflating_->queue.get();
    entry->index = i;
    zip_error_init(&entry->error);
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_function_create(&Deflating::callback, entry.get(), &ze);
    // Stored before the check so that Deflating frees its error on either path. The unique_ptr
    // keeps the entry's address fixed while the vector grows, as libzip holds a raw pointer to it.
    deflating_->entries.push_back(std::move(entry));
    if (!src) {
      std::string t = error_text(&ze);
      zip_error_fini(&ze);
      return err(t);
    }
    zip_error_fini(&ze);
    zip_int64_t idx = zip_file_add(za_, entries[i].first.c_str(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      return err(zip_error_text(za_));
    }
    auto st = configure(idx);
    if (!st) return st;
  }
  return {};
}

// Must succeed before the archive can be used. When zip_close fails, za_ and the descriptor are
// left to the destructors.
Status ZipWriter::finish() {
  if (entries_ == 0) {
    // libzip removes an archive without entries; an empty archive is still
    // a valid one: the bare end record.
    zip_discard(za_);
    za_ = nullptr;
    // The end record's signature; the remaining 18 bytes are zero, which means no entries and no
    // comment.
    static const unsigned char kEmpty[22] = {'P', 'K', 5, 6};
    if (::ftruncate(sink_->fd, 0) != 0 || ::lseek(sink_->fd, 0, SEEK_SET) < 0 ||
        ::write(sink_->fd, kEmpty, sizeof kEmpty) != static_cast<ssize_t>(sizeof kEmpty) ||
        (sink_->sync && ::fsync(sink_->fd) != 0))
      return err(last_os_error());
  } else {
    if (zip_close(za_) != 0) return err(zip_error_text(za_));  // za_ stays for zip_discard
    za_ = nullptr;
  }
  int fd = sink_->fd;
  // Cleared before closing, so the sink cannot close the same number again, not even when close
  // fails. That failure is reported, as it can carry a late write error.
  sink_->fd = -1;
  if (::close(fd) != 0) return err(last_os_error());
  return {};
}

// ---------------------------------------------------------------------------

namespace {

// Goes depth first and adds regular files only; an empty folder leaves no trace in the list. An
// error in a subfolder ends the whole walk, with the files found so far still in the list.
Status walk(const fs::path& folder, const std::string& prefix, std::vector<WalkedFile>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return err(os_error_text(ec));
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return err(os_error_text(ec));
    const fs::directory_entry& e = *it;
    std::error_code sec;
    fs::file_status st = e.symlink_status(sec);
    // Links are not followed, so the walk cannot loop or leave the folder. An entry whose status
    // cannot be read is passed over too.
    if (sec || fs::is_symlink(st)) continue;
    std::string name = to_utf8_lossy(e.path().filename().string());
    // Entry names use "/" only: a file called a\b is listed as a/b, the same split
    // safe_entry_components would make.
    std::replace(name.begin(), name.end(), '\\', '/');
    std::string rel = prefix.empty() ? name : prefix + "/" + name;
    // The app's own work in progress (a save or an export a killed run left)
    // is no note.
    if (is_app_work_file_name(name)) continue;
    if (fs::is_directory(st)) {
      auto r = walk(e.path(), rel, out);
      if (!r) return r;
    } else if (fs::is_regular_file(st)) {
      out.push_back({e.path(), std::move(rel)});
    }
  }
  // A failed increment turns the iterator into the end one and stops the loop, so its error has to
  // be caught here.
  if (ec) return err(os_error_text(ec));
  return {};
}

}  // namespace

Status collect_files_recursive(const fs::path& root, const fs::path& folder, std::vector<WalkedFile>& out) {
  // The relative names are built along the walk, so a root given with a
  // trailing separator or through "." needs no prefix matching.
  const fs::path rel = folder.lexically_relative(root);
  // For the root /a and the folder /a/b, the prefix is b and a file x.md is listed as b/x.md. A
  // folder equal to the root gives ".", which becomes no prefix.
  std::string prefix = rel.empty() || rel == "." ? std::string() : to_utf8_lossy(rel.generic_string());
  std::replace(prefix.begin(), prefix.end(), '\\', '/');
  return walk(folder, prefix, out);
}

// The caller closes the result with close_zip. A non-empty not_zip replaces libzip's message when
// the file is not accepted as an archive; a file that cannot be opened keeps the system's error.
Result<::zip*> open_zip_for_reading(const fs::path& path, const std::string& not_zip) {
  int fd = open_fd(path, O_RDONLY | O_CLOEXEC).release();
  if (fd < 0) return err(last_os_error());
  int ze = 0;
  ::zip* za = zip_fdopen(fd, ZIP_RDONLY, &ze);
  // zip_fdopen takes the descriptor over only on success, so a failure has to close it here.
  if (!za) {
    ::close(fd);
    if (!not_zip.empty()) return err(not_zip);
    zip_error_t e;
    zip_error_init_with_code(&e, ze);
    std::string t = zip_error_strerror(&e);
    zip_error_fini(&e);
    return err(t);
  }
  return za;
}

void close_zip(::zip* za) {
  if (za) zip_discard(za);
}

// Opens the first count components below root_fd, making missing ones, and returns a descriptor
// the caller must close. count must not exceed the list's size; 0 gives a duplicate of the root.
// Names are opened as they are, so they must already be free of "..", as those of
// safe_entry_components are. O_NOFOLLOW refuses a link at each level.
Result<int> open_subfolders(int root_fd, const std::vector<std::string>& components, size_t count) {
  int fd = ::dup(root_fd);
  if (fd < 0) return err(last_os_error());
  for (size_t i = 0; i < count; ++i) {
    const char* name = components[i].c_str();
    int next = open_fd_at(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
    if (next < 0 && errno == ENOENT) {
      // EEXIST is fine: something else made the folder in between, and the second open decides
      // whether it is usable.
      if (::mkdirat(fd, name, 0777) != 0 && errno != EEXIST) {
        int e = errno;
        ::close(fd);
        return err(os_error_text(e));
      }
      next = open_fd_at(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
    }
    // Saved first, because closing the parent may change errno.
    int e = errno;
    ::close(fd);
    if (next < 0) return err(os_error_text(e));
    fd = next;
  }
  return fd;
}

// dir_fd stays open and belongs to the caller, and name must be a single component. On failure the
// partial file is removed and the error returned.
Status extract_entry(::zip* za, uint64_t index, int dir_fd, const std::string& name) {
  // The entry is read in full into a file of its own before it replaces a
  // note of the same name: a damaged entry leaves that note as it was. A
  // link or a folder at the name is refused, as writing into it would be.
  struct stat old {};
  const bool existed = ::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
  if (existed && S_ISLNK(old.st_mode)) return err(os_error_text(ELOOP));
  if (existed && S_ISDIR(old.st_mode)) return err(os_error_text(EISDIR));
  static std::atomic<uint64_t> serial{0};
  // The process number and the counter keep parallel extractions apart, as in
  // .zudoze-restore-4321-0.part. O_EXCL below fails rather than reuse a file already there.
  const std::string part =
      ".zudoze-restore-" + std::to_string(::getpid()) + "-" + std::to_string(serial.fetch_add(1)) + ".part";
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  if (!zf) return err(zip_error_text(za));
  int out = open_fd_at(dir_fd, part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666).release();
  if (out < 0) {
    int e = errno;
    zip_fclose(zf);
    return err(os_error_text(e));
  }
  char buf[65536];
  Status result;
  for (;;) {
    // libzip checks the CRC as the data runs out, so a damaged entry can fail on the last read,
    // after all its bytes were written.
    zip_int64_t n = zip_fread(zf, buf, sizeof buf);
    if (n < 0) {
      result = err(zip_error_strerror(zip_file_get_error(zf)));
      break;
    }
    if (n == 0) break;
    if (!write_all_fd(out, std::string_view(buf, static_cast<size_t>(n)))) {
      result = err(last_os_error());
      break;
    }
  }
  zip_fclose(zf);
  // A replaced note keeps its permissions.
  if (result && existed && ::fchmod(out, old.st_mode & 07777) != 0) result = err(last_os_error());
  // An earlier error is kept; a failed close counts only when all went well before it, and it
  // still prevents the rename.
  if (::close(out) != 0 && result) result = err(last_os_error());
  // Both names are in one folder, so the rename swaps the finished file in as a single step.
  if (result && ::renameat(dir_fd, part.c_str(), dir_fd, name.c_str()) != 0) result = err(last_os_error());
  if (!result) ::unlinkat(dir_fd, part.c_str(), 0);
  return result;
}

}  // namespace zudoze::backup
