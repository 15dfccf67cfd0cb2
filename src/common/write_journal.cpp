/*
 * Keeps one entry file per unfinished operation in the journal folder, so that a later start can
 * clean up after a process that died. A ".work" entry holds the path of a temporary file; an
 * ".old" entry holds a header, the target's path and its former bytes. Entry names carry the boot
 * and process that made them, and recovery uses these to pass over entries whose owner may still
 * run. The folder must be set before journaling or recovery, which otherwise do nothing or, for a
 * rewrite, fail.
 */
#include "write_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>

#include "fs.h"
#include "process.h"

namespace zudoze {

namespace {

std::mutex g_mu;
fs::path g_dir;
std::atomic<void (*)(std::string_view)> g_hook{nullptr};

void step(std::string_view name) {
  if (auto* h = g_hook.load()) h(name);
}

constexpr std::string_view kOldMagic = "zudoze-old 1 ";

// Joins boot id, process id and a tail of 8 random and 4 counter hex digits, as in
// "<boot>_4242_1a2b3c4d0007". The counter sets apart entries made by one process even if the
// random part repeats.
std::string entry_stem() {
  static std::atomic<uint64_t> counter{0};
  std::random_device rd;
  char buf[24];
  std::snprintf(buf, sizeof buf, "%08x%04llx", rd(), static_cast<unsigned long long>(counter.fetch_add(1) & 0xffff));
  return current_boot_id() + "_" + std::to_string(::getpid()) + "_" + buf;
}

// The boot and process an entry's name records.
bool entry_owner_alive(const std::string& name) {
  // The first two underscores bound the process id: "b1_4242_9f" gives boot "b1" and process 4242,
  // so the boot id must hold no underscore. A name without both counts as dead and its entry is
  // processed.
  const size_t a = name.find('_');
  const size_t b = a == std::string::npos ? std::string::npos : name.find('_', a + 1);
  if (b == std::string::npos) return false;
  const long pid = std::strtol(name.substr(a + 1, b - a - 1).c_str(), nullptr, 10);
  return process_may_be_running(name.substr(0, a), pid);
}

// The result is stored in entries and compared by a later run, so a changed constant would make a
// finished rewrite in an existing entry look unfinished.
uint64_t fnv1a(std::string_view s) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Flushing a file does not make its name durable; the folder holding the name needs its own fsync.
void sync_dir(const fs::path& dir) {
  const UniqueFd d = open_fd(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d.get() >= 0) ::fsync(d.get());
}

// Gives `fd` exactly `old` again.
bool put_back(int fd, std::string_view old) {
  // The truncation drops what a longer new text left behind the old one.
  return write_all_at_fd(fd, old, 0) && ::ftruncate(fd, static_cast<off_t>(old.size())) == 0 && ::fsync(fd) == 0;
}

}  // namespace

void set_write_journal_dir(fs::path dir) {
  std::lock_guard lock(g_mu);
  g_dir = std::move(dir);
}

fs::path write_journal_dir() {
  std::lock_guard lock(g_mu);
  return g_dir;
}

void set_rewrite_step_hook(void (*hook)(std::string_view)) { g_hook.store(hook); }

bool is_app_work_file_name(std::string_view name) {
  const bool hidden_ours =
      name.substr(0, 8) == ".zudoze-" && (name.ends_with(".tmp") || name.ends_with(".pdf") || name.ends_with(".part"));
  // The bare name ".part" has exactly five characters and is refused here; something must stand
  // before the suffix.
  return hidden_ours || (name.size() > 5 && name.ends_with(".part"));
}

InFlightFile::InFlightFile(const fs::path& file) {
  const fs::path dir = write_journal_dir();
  if (dir.empty() || !is_app_work_file_name(file.filename().string())) return;
  // The path is stored in absolute form because recovery may start in another working directory
  // and ignores relative paths.
  const fs::path entry = dir / (entry_stem() + ".work");
  // Not flushed: a work file the system never wrote out is gone after a
  // crash as well.
  if (write_file_exclusive(entry, fs::absolute(file).string(), 0600)) entry_ = entry;
}

void InFlightFile::release() {
  if (entry_.empty()) return;
  ::unlink(entry_.c_str());
  // Cleared so that the destructor does nothing after an explicit release.
  entry_.clear();
}

Status rewrite_in_place_journaled(const fs::path& path, int fd, std::string_view data) {
  const fs::path dir = write_journal_dir();
  if (dir.empty()) return err("Read-only folder: " + path.parent_path().string());
  struct stat st {};
  if (::fstat(fd, &st) != 0) return err(last_os_error());
  std::string old(static_cast<size_t>(st.st_size), '\0');
  const ssize_t got = read_full_at_fd(fd, old.data(), old.size(), 0);
  if (got < 0) return err(last_os_error());
  // The file may have shrunk since fstat; only the bytes really read are kept.
  old.resize(static_cast<size_t>(got));

  const std::string target = fs::absolute(path).string();
  // For a 12-byte path and 5 new bytes the header reads "zudoze-old 1 12 5 <hash>". The stored
  // length ends the path, so the path may hold spaces or line breaks.
  std::string record = std::string(kOldMagic) + std::to_string(target.size()) + " " + std::to_string(data.size()) +
                       " " + std::to_string(fnv1a(data)) + "\n" + target + old;
  const fs::path entry = dir / (entry_stem() + ".old");
  if (auto kept = write_file_exclusive(entry, record, 0600); !kept) return kept;
  record.clear();
  // The entry's name must reach the disk before the target changes, or a crash could leave a
  // half-written file with nothing to restore it from.
  sync_dir(dir);
  step("kept");
  auto forget = [&] {
    ::unlink(entry.c_str());
    sync_dir(dir);
  };
  // Room for the whole new text first: a full disk then fails here, with
  // not one byte of the old text changed.
  if (data.size() > old.size()) {
    const int e = ::posix_fallocate(fd, 0, static_cast<off_t>(data.size()));
    // These two codes mean that the file system cannot reserve space; the rewrite then goes on
    // without it. The code comes from the return value, not from errno.
    if (e != 0 && e != EOPNOTSUPP && e != EINVAL) {
      forget();
      return err(os_error_text(e));
    }
  }
  step("reserved");
  if (!write_all_at_fd(fd, data, 0) || ::ftruncate(fd, static_cast<off_t>(data.size())) != 0 || ::fsync(fd) != 0) {
    // Saved at once, because the system calls of put_back and forget may overwrite errno.
    const int e = errno;
    // The old text goes back; should even that fail, the journal keeps it
    // for the next start.
    if (put_back(fd, old)) forget();
    return err(os_error_text(e));
  }
  step("written");
  forget();
  return {};
}

JournalRecovery recover_write_journal() {
  JournalRecovery out;
  const fs::path dir = write_journal_dir();
  if (dir.empty()) return out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    const bool work = name.ends_with(".work"), old = name.ends_with(".old");
    if ((!work && !old) || entry_owner_alive(name)) continue;
    auto text = read_file(e.path());
    if (!text) continue;
    if (work) {
      const fs::path file(*text);
      struct stat st {};
      const std::string base = file.filename().string();
      // The entry's content decides what is deleted, so the name is checked again. lstat does not
      // follow a symbolic link, and a link is neither kind accepted below, so it stays.
      if (file.is_absolute() && is_app_work_file_name(base) && ::lstat(file.c_str(), &st) == 0) {
        std::error_code rec;
        // A restore's staging folder goes whole; anything else only as a file.
        if (S_ISREG(st.st_mode) ? ::unlink(file.c_str()) == 0
                                : S_ISDIR(st.st_mode) && base.starts_with(".zudoze-restore-") &&
                                      fs::remove_all(file, rec) != static_cast<std::uintmax_t>(-1) && !rec)
          ++out.removed;
      }
      ::unlink(e.path().c_str());
      continue;
    }
    // "<magic><path length> <new size> <new hash>\n<path><old bytes>"
    const std::string& r = *text;
    // A record that fails one of these checks is skipped: its target is not touched and the entry
    // stays.
    if (r.compare(0, kOldMagic.size(), kOldMagic) != 0) continue;
    size_t pos = kOldMagic.size();
    const size_t nl = r.find('\n', pos);
    if (nl == std::string::npos) continue;
    unsigned long long path_len = 0, new_size = 0, new_hash = 0;
    if (std::sscanf(r.substr(pos, nl - pos).c_str(), "%llu %llu %llu", &path_len, &new_size, &new_hash) != 3) continue;
    if (nl + 1 + path_len > r.size()) continue;
    const std::string target = r.substr(nl + 1, path_len);
    const std::string_view old_bytes = std::string_view(r).substr(nl + 1 + path_len);
    const UniqueFd fd = open_fd(target, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd.get() >= 0) {
      auto now = read_file(target);
      // Finished means that only the entry's removal was missed; untouched means that no byte had
      // changed yet. Anything else gets the old bytes back. With 3 old and 10 new bytes, a stop
      // right after the reservation leaves a 10-byte file matching neither, and it is cut back to
      // 3.
      const bool finished = now && now->size() == new_size && fnv1a(*now) == new_hash;
      const bool untouched = now && *now == old_bytes;
      if (!finished && !untouched) {
        if (!put_back(fd.get(), old_bytes)) continue;  // tried again next start
        ++out.restored;
      }
    }
    ::unlink(e.path().c_str());
  }
  sync_dir(dir);
  return out;
}

}  // namespace zudoze
