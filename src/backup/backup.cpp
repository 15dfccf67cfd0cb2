#include "backup/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <random>
#include <set>
#include <cerrno>
#include <cstring>

#include "backup/archive.h"
#include "common/env.h"
#include "common/text.h"
#include "common/write_journal.h"
#include "crypto/crypto.h"

namespace zudoze::backup {

void to_json(Json& j, const BackupWriteResult& r) { j = Json{{"kbFiles", r.kbFiles}, {"bytes", r.bytes}}; }
void to_json(Json& j, const BackupInfo& r) {
  j = Json{{"manifest", r.manifest}, {"kbFiles", r.kbFiles}, {"locked", r.locked}};
}
void to_json(Json& j, const BackupFile& r) {
  j = Json{{"name", r.name}, {"size", r.size}, {"modifiedMs", r.modifiedMs}};
}

namespace {

constexpr char kKbPrefix[] = "zudoze-kb-backup-";
constexpr char kAutoPrefix[] = "zudoze-autobackup-";
constexpr char kBackupPrefix[] = "zudoze-backup-";
// ZIP64 is never written; the writer refuses what would need it.
constexpr uint64_t kMaxEntrySize = 0xFFFFFFFFull;
constexpr char kMsgLargeFile[] = "Large file option has not been set";
constexpr size_t kMaxManifestBytes = size_t{256} << 20;

bool starts_with(std::string_view s, std::string_view p) { return s.size() >= p.size() && s.substr(0, p.size()) == p; }
bool ends_with(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool is_kb_archive_name(std::string_view n) { return starts_with(n, kKbPrefix) && ends_with(n, ".zip"); }
bool is_rotating_name(std::string_view n) { return starts_with(n, kAutoPrefix) && ends_with(n, ".json"); }

bool is_dir(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file name given on its own (not a path): no separator, no "..", no NUL.
bool is_plain_file_name(std::string_view n) {
  return !n.empty() && n != "." && n != ".." && n.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Names of the folder's entries; entries that cannot be read are passed over.
Result<std::vector<std::string>> list_names(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return err(os_error_text(ec));
  std::vector<std::string> names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return err(os_error_text(ec));
    names.push_back(it->path().filename().string());
  }
  if (ec) return err(os_error_text(ec));
  return names;
}

void remove_leftovers(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
  auto names = list_names(folder);
  if (!names) return;
  for (const auto& n : *names) {
    if (starts_with(n, prefix) && ends_with(n, suffix) && n.size() >= prefix.size() + suffix.size()) {
      std::error_code ec;
      fs::remove(folder / n, ec);
    }
  }
}

// Keeps the `keep` greatest names that pass `test`; `just_written` is never
// among those deleted, even when its name sorts low.
Status prune_by_name(const fs::path& folder, uint64_t keep, bool (*test)(std::string_view),
                     const std::string& just_written) {
  if (keep == 0) return {};
  auto names = list_names(folder);
  if (!names) return std::move(names).take_error();
  std::vector<std::string> matching;
  for (auto& n : *names)
    if (test(n)) matching.push_back(n);
  if (matching.size() <= keep) return {};
  size_t excess = matching.size() - static_cast<size_t>(keep);
  std::sort(matching.begin(), matching.end());
  for (const auto& n : matching) {
    if (excess == 0) break;
    if (n == just_written) continue;
    std::error_code ec;
    fs::remove(folder / n, ec);
    --excess;
  }
  return {};
}

bool backup_name_test(std::string_view n) { return is_backup_file_name(fs::path(std::string(n))); }

Result<std::vector<BackupFile>> list_matching(const std::string& folder, bool (*test)(std::string_view)) {
  std::vector<BackupFile> out;
  if (!is_dir(folder)) return out;
  auto names = list_names(folder);
  if (!names) return std::move(names).take_error();
  for (const auto& n : *names) {
    if (!test(n)) continue;
    struct stat st {};
    if (::lstat((fs::path(folder) / n).c_str(), &st) != 0) continue;
    out.push_back({to_utf8_lossy(n), static_cast<uint64_t>(st.st_size), mtime_ms(st)});
  }
  return out;
}

// Readable now? A file another program keeps from us is left out quietly.
enum class Probe { Ok, Skip, TooLarge };
Probe probe_file(const fs::path& p) {
  int fd = open_fd(p, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC).release();
  if (fd < 0) return Probe::Skip;
  struct stat st {};
  Probe r = Probe::Ok;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    r = Probe::Skip;
  else if (static_cast<uint64_t>(st.st_size) > kMaxEntrySize)
    r = Probe::TooLarge;
  ::close(fd);
  return r;
}

bool inside(const fs::path& p, const fs::path& folder) {
  if (folder.empty()) return false;
  auto a = p.begin();
  for (auto b = folder.begin(); b != folder.end(); ++b, ++a) {
    if (b->empty()) continue;  // trailing separator
    if (a == p.end() || *a != *b) return false;
  }
  return true;
}

Status rename_into_place(const fs::path& part, const fs::path& final_path) {
  if (::rename(part.c_str(), final_path.c_str()) != 0) {
    int e = errno;
    ::unlink(part.c_str());
    return err(os_error_text(e));
  }
  return {};
}

}  // namespace

bool is_backup_file_name(const fs::path& path) {
  const std::string n = path.filename().string();
  if (!is_valid_utf8(n) || n.size() < 14) return false;
  return starts_with(n, kBackupPrefix) && (ends_with(n, ".zip") || ends_with(n, ".zudoze"));
}

// ---------------------------------------------------------------------------
// Full backups

static Result<uint64_t> fill_backup_zip(Result<std::unique_ptr<ZipWriter>> w, const std::string& manifest,
                                        const std::optional<std::string>& kb_root, const fs::path& leave_out);

Result<uint64_t> write_backup_zip(const fs::path& archive, const std::string& manifest,
                                  const std::optional<std::string>& kb_root, const fs::path& leave_out, bool sync) {
  return fill_backup_zip(ZipWriter::create(archive, sync), manifest, kb_root, leave_out);
}

static Result<uint64_t> fill_backup_zip(Result<std::unique_ptr<ZipWriter>> w, const std::string& manifest,
                                        const std::optional<std::string>& kb_root, const fs::path& leave_out) {
  if (!w) return std::move(w).take_error();
  auto st = (*w)->add_bytes(kManifestEntry, manifest);
  if (!st) return std::move(st).take_error();
  uint64_t count = 0;
  if (kb_root) {
    std::error_code ec;
    const fs::path root = fs::canonical(*kb_root, ec);
    if (ec) return err("Knowledge Base folder not found: " + *kb_root);
    fs::path skip = leave_out.empty() ? fs::path() : fs::canonical(leave_out, ec);
    // Only a backup folder inside the Knowledge Base is left out. When the
    // Knowledge Base lies inside the backup folder, leaving that folder out
    // would silently drop every note from the backup.
    if (ec || !inside(skip, root)) skip.clear();
    std::vector<WalkedFile> files;
    auto walked = collect_files_recursive(root, root, files);
    if (!walked) return std::move(walked).take_error();
    std::sort(files.begin(), files.end(), [](const WalkedFile& a, const WalkedFile& b) { return a.rel < b.rel; });
    for (const auto& f : files) {
      if (inside(f.full, skip)) continue;
      Probe p = probe_file(f.full);
      if (p == Probe::Skip) continue;
      if (p == Probe::TooLarge) return err(kMsgLargeFile);
      auto added = (*w)->add_file("kb/" + f.rel, f.full);
      if (!added) return std::move(added).take_error();
      ++count;
    }
  }
  auto fin = (*w)->finish();
  if (!fin) return std::move(fin).take_error();
  return count;
}

Result<uint64_t> write_backup_zip(const fs::path& archive, const std::string& manifest,
                                  const std::optional<std::string>& kb_root, const fs::path& leave_out) {
  return write_backup_zip(archive, manifest, kb_root, leave_out, false);
}

Status prune_backups(const fs::path& folder, uint64_t keep, const std::string& keep_name) {
  return prune_by_name(folder, keep, &backup_name_test, keep_name);
}

// Where an encrypted backup's plain archive is written before it is sealed:
// an unnamed file (O_TMPFILE) in the backup folder, readable by this user
// only. Where the folder's file system has no unnamed files, a named one is
// made and its name removed at once; a run killed in between leaves a name
// of this form, removed by the next encrypted backup into that folder.
constexpr std::string_view kStagePrefix = ".zudoze-stage-";
constexpr std::string_view kStageSuffix = ".tmp";

static Result<UniqueFd> open_plain_stage(const fs::path& folder) {
  remove_leftovers(folder, kStagePrefix, kStageSuffix);
  UniqueFd fd = open_fd(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd.get() >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return err(last_os_error());
  auto random = crypto::random_hex(8);
  if (!random) return std::move(random).take_error();
  const fs::path named =
      folder / (std::string(kStagePrefix) + std::to_string(::getpid()) + "-" + *random + std::string(kStageSuffix));
  fd = open_fd(named, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd.get() < 0) return err(last_os_error());
  ::unlink(named.c_str());
  return fd;
}

Result<BackupWriteResult> write_backup(const std::string& target_text, const std::string& manifest,
                                       const std::optional<std::string>& kb_root_in,
                                       const std::optional<std::string>& password_in, std::optional<uint64_t> keep,
                                       const WriteOptions& options) {
  std::string t = target_text;
  while (t.size() > 1 && t.back() == '/') t.pop_back();
  const fs::path target(t);
  const fs::path folder = target.parent_path();
  if (t == "/" || folder.empty()) return err("Choose where to save the backup.");
  if (!is_dir(folder)) return err("Backup folder not found: " + folder.string());
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) return err(kMsgBadName);

  std::optional<std::string> kb_root = kb_root_in && !kb_root_in->empty() ? kb_root_in : std::nullopt;
  const bool encrypt = password_in && !password_in->empty();

  if (keep) remove_leftovers(folder, kBackupPrefix, ".part");

  const fs::path part = folder / (name + ".part");
  InFlightFile part_entry(part);
  Result<uint64_t> written = uint64_t{0};
  if (encrypt) {
    // The plain archive is staged in a file without a name on the target's
    // own disk: no other program (a sync client of that folder included)
    // can find it, the small memory-backed runtime folder is not filled, and
    // a killed run leaves nothing behind.
    auto stage = open_plain_stage(folder);
    if (!stage) return std::move(stage).take_error();
    const int zip_fd = ::fcntl(stage->get(), F_DUPFD_CLOEXEC, 0);
    if (zip_fd < 0) return err(last_os_error());
    written = fill_backup_zip(ZipWriter::create_on(zip_fd), manifest, kb_root, folder);
    if (written) {
      auto sealed = seal_backup_fd(stage->get(), part, *password_in, options.iterations, options.chunk, options.fixed);
      if (!sealed) written = std::move(sealed).take_error();
    }
  } else {
    written = write_backup_zip(part, manifest, kb_root, folder, true);
  }
  if (!written) {
    ::unlink(part.c_str());
    return std::move(written).take_error();
  }
  auto moved = rename_into_place(part, target);
  if (!moved) return std::move(moved).take_error();
  if (keep) {
    auto pruned = prune_backups(folder, *keep, name);
    if (!pruned) return std::move(pruned).take_error();
  }
  struct stat st {};
  uint64_t bytes = ::stat(target.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
  return BackupWriteResult{*written, bytes};
}

namespace {

struct ZipGuard {
  ::zip* za;
  ~ZipGuard() { close_zip(za); }
};

}  // namespace

Result<BackupInfo> read_backup(const std::string& path, const std::optional<std::string>& password) {
  auto locked = is_encrypted_backup(path);
  if (!locked) return std::move(locked).take_error();
  auto opened = open_backup(path, password);
  if (!opened) return std::move(opened).take_error();
  auto za = open_zip_for_reading(opened->archive, kMsgNotBackup);
  if (!za) return std::move(za).take_error();
  ZipGuard g{*za};

  zip_int64_t idx = zip_name_locate(*za, kManifestEntry, 0);
  if (idx < 0) return err(kMsgNotBackup);
  zip_file_t* zf = zip_fopen_index(*za, static_cast<zip_uint64_t>(idx), 0);
  if (!zf) return err(kMsgNotBackup);
  std::string manifest;
  char buf[65536];
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf, sizeof buf);
    if (n < 0) {
      std::string e = zip_error_strerror(zip_file_get_error(zf));
      zip_fclose(zf);
      return err(e);
    }
    if (n == 0) break;
    if (manifest.size() + static_cast<size_t>(n) > kMaxManifestBytes) {
      // The page's own documents are far smaller; a crafted archive could
      // inflate to gigabytes here.
      zip_fclose(zf);
      return err(kMsgNotBackup);
    }
    manifest.append(buf, static_cast<size_t>(n));
  }
  zip_fclose(zf);
  if (!is_valid_utf8(manifest)) return err("stream did not contain valid UTF-8");

  uint64_t kb_files = 0;
  const zip_int64_t entries = zip_get_num_entries(*za, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    const char* n = zip_get_name(*za, static_cast<zip_uint64_t>(i), 0);
    if (!n) continue;
    std::string_view name(n);
    if (starts_with(name, "kb/") && !ends_with(name, "/")) ++kb_files;
  }
  return BackupInfo{std::move(manifest), kb_files, *locked};
}

namespace {

constexpr const char* kNothingRestored = " Nothing was restored.";

std::string joined(const std::vector<std::string>& comps, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += comps[i];
  }
  return out;
}

// What the target folder holds at `comps` (the first `count` of them),
// looked at without following links: a link or a file on the way to a
// folder, or a link or a folder where a file goes, refuses the restore.
Status check_target(int root_fd, const std::vector<std::string>& comps, bool folder) {
  UniqueFd dir(::dup(root_fd));
  if (dir.get() < 0) return err(last_os_error());
  for (size_t i = 0; i < comps.size(); ++i) {
    const bool last = i + 1 == comps.size();
    struct stat st {};
    if (::fstatat(dir.get(), comps[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return {};  // the rest is created
      return err(last_os_error());
    }
    const std::string rel = joined(comps, i + 1);
    if (S_ISLNK(st.st_mode))
      return err("The target folder holds a link where the archive restores " + rel + "." + kNothingRestored);
    if (last && !folder) {
      if (S_ISDIR(st.st_mode))
        return err("The target folder holds a folder where the archive restores the file " + rel + "." +
                   kNothingRestored);
      return {};
    }
    if (!S_ISDIR(st.st_mode))
      return err("The target folder holds a file where the archive restores the folder " + rel + "." +
                 kNothingRestored);
    if (last) return {};
    int next = open_fd_at(dir.get(), comps[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
    if (next < 0) return err(last_os_error());
    dir.reset(next);
  }
  return {};
}

// Reads the entry through without keeping it: its checksum must match and it
// must not grow past the size it declares (a small archive that inflates
// without bound).
Status verify_entry(::zip* za, uint64_t index, uint64_t declared, const std::string& name) {
  zip_file_t* zf = zip_fopen_index(za, index, 0);
  auto damaged = [&](const std::string& why) {
    return err("The archive is damaged at " + name + " (" + why + ")." + kNothingRestored);
  };
  if (!zf) return damaged(zip_error_text(za));
  static thread_local char buf[65536];
  uint64_t total = 0;
  for (;;) {
    zip_int64_t n = zip_fread(zf, buf, sizeof buf);
    if (n < 0) {
      std::string e = zip_error_strerror(zip_file_get_error(zf));
      zip_fclose(zf);
      return damaged(e);
    }
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    if (total > declared) {
      zip_fclose(zf);
      return damaged("larger than it declares");
    }
  }
  zip_fclose(zf);
  return {};
}

// Extracts the entries that `map` turns into paths below the open folder.
// `map` returns false to skip an entry. Every entry and every place it goes
// is checked before anything is written: names that meet a link or a file of
// the wrong kind in the target, damaged entries, entries larger than they
// declare, and archives that declare more than the target's file system has
// free all refuse the whole restore.
template <class Map>
Result<uint64_t> extract_all(::zip* za, int root_fd, Map map) {
  struct Planned {
    uint64_t index;
    std::vector<std::string> out;
    bool folder;
  };
  std::vector<Planned> plan;
  std::set<std::string> files, folders;
  uint64_t declared = 0;
  const zip_int64_t entries = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      return err(zip_error_text(za));
    const std::string_view name(st.name);
    auto comps = safe_entry_components(name);
    if (!comps) continue;
    std::vector<std::string> out;
    if (!map(*comps, out) || out.empty()) continue;
    const bool folder = is_folder_entry(name);
    for (size_t k = 1; k < out.size() + (folder ? 1 : 0); ++k) folders.insert(joined(out, k));
    if (!folder) {
      files.insert(joined(out, out.size()));
      const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
      declared = size > UINT64_MAX - declared ? UINT64_MAX : declared + size;
    }
    if (auto c = check_target(root_fd, out, folder); !c) return std::move(c).take_error();
    plan.push_back({static_cast<uint64_t>(i), std::move(out), folder});
  }
  for (const auto& f : files)
    if (folders.count(f)) return err("The archive holds both a file and a folder named " + f + "." + kNothingRestored);
  struct statvfs fsinfo {};
  if (::fstatvfs(root_fd, &fsinfo) == 0) {
    const uint64_t free_bytes = static_cast<uint64_t>(fsinfo.f_bavail) * fsinfo.f_frsize;
    if (declared > free_bytes)
      return err("The archive holds " + std::to_string(declared) + " bytes, more than the " +
                 std::to_string(free_bytes) + " bytes free where it would be restored." + kNothingRestored);
  }
  for (const auto& p : plan) {
    if (p.folder) continue;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, p.index, 0, &st) != 0) return err(zip_error_text(za));
    const uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : UINT64_MAX;
    if (auto v = verify_entry(za, p.index, size, joined(p.out, p.out.size())); !v) return std::move(v).take_error();
  }

  uint64_t count = 0;
  for (const auto& p : plan) {
    if (p.folder) {
      auto dir = open_subfolders(root_fd, p.out, p.out.size());
      if (!dir) return std::move(dir).take_error();
      ::close(*dir);
      continue;
    }
    auto dir = open_subfolders(root_fd, p.out, p.out.size() - 1);
    if (!dir) return std::move(dir).take_error();
    UniqueFd dg(*dir);
    auto x = extract_entry(za, p.index, *dir, p.out.back());
    if (!x) return std::move(x).take_error();
    ++count;
  }
  return count;
}

// A restore writes only into a folder that holds nothing yet, so no note of
// the same name can be replaced by an older copy from the archive.
Status refuse_non_empty(const fs::path& target) {
  if (!is_dir(target)) return {};
  std::error_code ec;
  fs::directory_iterator it(target, ec);
  if (ec) return err(os_error_text(ec));
  if (it != fs::directory_iterator()) return err(kMsgNotEmpty);
  return {};
}

// A restore fills a hidden folder beside the target and renames it into
// place once every file is out: one that stops midway (killed, a failing
// disk) leaves the target as it was, so it can simply be run again. The
// folder is named in the write journal, so the next start removes one a
// killed run left.
template <class Fill>
Result<uint64_t> restore_through_staging(const fs::path& target, Fill fill) {
  const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return err(os_error_text(ec));
  std::random_device rd;
  std::optional<InFlightFile> entry;
  fs::path staging;
  for (int attempt = 0;; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
    staging = parent / (".zudoze-restore-" + std::string(suffix) + ".part");
    entry.emplace(staging);
    if (::mkdir(staging.c_str(), 0777) == 0) break;
    if (errno != EEXIST || attempt == 15) return err(last_os_error());
  }
  UniqueFd root = open_fd(staging, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  auto filled = root.get() < 0 ? Result<uint64_t>(err(last_os_error())) : fill(root.get());
  if (filled && ::fsync(root.get()) != 0) filled = err(last_os_error());
  root.reset();
  // An empty target folder is replaced; one that filled up meanwhile is not.
  if (filled && ::rename(staging.c_str(), target.c_str()) != 0)
    filled = errno == ENOTEMPTY || errno == EEXIST ? err(kMsgNotEmpty) : err(last_os_error());
  if (!filled) {
    fs::remove_all(staging, ec);
    return filled;
  }
  UniqueFd dir = open_fd(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir.get() >= 0) ::fsync(dir.get());
  return filled;
}

}  // namespace

Result<uint64_t> restore_backup_kb(const std::string& path, const std::optional<std::string>& password,
                                   const std::string& target) {
  if (auto empty = refuse_non_empty(target); !empty) return std::move(empty).take_error();
  auto opened = open_backup(path, password);
  if (!opened) return std::move(opened).take_error();
  auto za = open_zip_for_reading(opened->archive, kMsgNotBackup);
  if (!za) return std::move(za).take_error();
  ZipGuard g{*za};
  // The "kb" folder is taken off only after the name has been resolved as a
  // whole, so "kb/../x" never reaches the target's parent.
  return restore_through_staging(target, [&](int root) {
    return extract_all(*za, root, [](const std::vector<std::string>& comps, std::vector<std::string>& out) {
      if (comps.size() < 2 || comps[0] != "kb") return false;
      out.assign(comps.begin() + 1, comps.end());
      return true;
    });
  });
}

// ---------------------------------------------------------------------------
// Knowledge Base archives and rotating backups

Status kb_backup_zip(const std::string& root, const std::string& backup_folder, const std::string& filename,
                     uint64_t keep) {
  if (!is_dir(root)) return err("KB folder not found: " + root);
  if (!is_dir(backup_folder)) return err("Backup folder not found: " + backup_folder);
  if (!is_plain_file_name(filename)) return err(kMsgBadName);
  const fs::path folder(backup_folder);
  remove_leftovers(folder, kKbPrefix, ".zip.part");
  const fs::path final_path = folder / filename;
  const fs::path part = folder / (filename + ".part");
  InFlightFile part_entry(part);

  std::vector<WalkedFile> files;
  auto walked = collect_files_recursive(root, root, files);
  if (!walked) return walked;

  auto written = [&]() -> Status {
    auto w = ZipWriter::create(part, true);
    if (!w) return std::move(w).take_error();
    std::vector<std::pair<std::string, fs::path>> entries;
    entries.reserve(files.size());
    for (auto& f : files) {
      Probe p = probe_file(f.full);
      if (p == Probe::Skip) continue;
      if (p == Probe::TooLarge) return err(kMsgLargeFile);
      entries.emplace_back(std::move(f.rel), std::move(f.full));
    }
    // Notes are small and independent: they are deflated side by side.
    auto added = (*w)->add_deflated(entries, Env::current().compute_threads());
    if (!added) return added;
    return (*w)->finish();
  }();
  if (!written) {
    ::unlink(part.c_str());
    return written;
  }
  auto moved = rename_into_place(part, final_path);
  if (!moved) return moved;
  return prune_by_name(folder, keep, &is_kb_archive_name, filename);
}

Result<uint64_t> kb_restore_zip(const std::string& zip_path, const std::string& target_folder) {
  if (auto empty = refuse_non_empty(target_folder); !empty) return std::move(empty).take_error();
  std::error_code ec;
  fs::create_directories(target_folder, ec);
  if (ec) return err(os_error_text(ec));
  auto za = open_zip_for_reading(zip_path, "");
  if (!za) return std::move(za).take_error();
  ZipGuard g{*za};
  return restore_through_staging(target_folder, [&](int root) {
    return extract_all(*za, root, [](const std::vector<std::string>& comps, std::vector<std::string>& out) {
      out = comps;
      return true;
    });
  });
}

Result<std::vector<BackupFile>> kb_list_backups(const std::string& backup_folder) {
  auto list = list_matching(backup_folder, &is_kb_archive_name);
  if (!list) return list;
  std::sort(list->begin(), list->end(), [](const BackupFile& a, const BackupFile& b) { return a.name > b.name; });
  return list;
}

Result<std::vector<BackupFile>> list_backup_files(const std::string& folder) {
  auto list = list_matching(folder, [](std::string_view n) { return is_rotating_name(n) || backup_name_test(n); });
  if (!list) return list;
  std::sort(list->begin(), list->end(), [](const BackupFile& a, const BackupFile& b) {
    if (a.modifiedMs != b.modifiedMs) return a.modifiedMs > b.modifiedMs;
    return a.name > b.name;
  });
  return list;
}

Status write_rotating_backup(const std::string& folder_text, const std::string& filename, const std::string& content,
                             uint64_t keep) {
  if (!is_dir(folder_text)) return err("Backup folder not found: " + folder_text);
  if (!is_plain_file_name(filename)) return err(kMsgBadName);
  const fs::path folder(folder_text);
  // Earlier versions wrote through "<name>.part"; one a crash left behind
  // is still cleared.
  remove_leftovers(folder, kAutoPrefix, ".json.part");
  if (auto written = write_file_atomic(folder / filename, content); !written) return written;
  return prune_by_name(folder, keep, &is_rotating_name, filename);
}

}  // namespace zudoze::backup
