/*
 * Carries out the file operations behind the workspace commands directly on POSIX calls, reporting
 * failures as texts instead of throwing. Writes that replace a file first resolve links through
 * write_target and then write atomically, so a link survives and its target gets the new content.
 * Copies and pasted images never replace anything: create_free_name claims an unused name and
 * hands back the open descriptor, which the caller fills, syncs and, on failure, unlinks. No state
 * is kept between calls, so each operation examines the disk afresh.
 */
#include "workspace/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sendfile.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/base64.h"
#include "common/fs.h"
#include "common/inside_root.h"

namespace zudoze::workspace {

namespace fs = std::filesystem;

// Has to stay in FileStat's own namespace and outside the unnamed one below, because the JSON
// library finds it by argument-dependent lookup.
void to_json(Json& j, const FileStat& s) {
  j = Json::object();
  j["mtime_ms"] = s.mtime_ms;
  j["size"] = s.size;
}

namespace {

constexpr size_t kBinaryWindow = 8192;

// stat follows links, so a link whose target is gone counts as not existing, and so does a path
// that cannot be examined. `st` is filled only when the answer is true.
bool exists(const std::string& path, struct stat* st = nullptr) {
  struct stat tmp {};
  return ::stat(path.c_str(), st ? st : &tmp) == 0;
}

Status create_dirs(const fs::path& dir) {
  // A bare name such as "a.md" has an empty parent path, which means the current folder and needs
  // no creating.
  if (dir.empty()) return {};
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return err(os_error_text(ec));
  return {};
}

// The file a write lands in: a link is followed to its target so that
// replacing the file keeps the link (and a note reached through a link is
// saved where it lives).
fs::path write_target(const std::string& path) {
  fs::path p = path;
  // The bound ends a cycle of links, which would otherwise loop forever; the path reached by then
  // is returned.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    // A path that does not exist also ends the walk, so writing through a link whose target is
    // missing creates that target.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::error_code ec;
    fs::path target = fs::read_symlink(p, ec);
    if (ec) return p;
    // A relative target counts from the link's own folder, not the working directory: /n/a.md
    // leading to ../b.md gives /n/../b.md.
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p;
}

}  // namespace

// Tries `first`, then numbered names: "pic.png" with from = 1 goes on to "pic-1.png" and
// "pic-2.png". On success the file exists, empty, and `out` owns its descriptor; on an error `out`
// is left alone.
Result<std::string> create_free_name(const fs::path& dir, const std::string& first, const NameParts& parts,
                                     uint64_t from, int mode, UniqueFd& out) {
  std::string name = first;
  for (uint64_t counter = from;; ++counter) {
    const fs::path candidate = dir / name;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) != 0) {
      // The stat above only skips names known to be taken. O_EXCL is what claims the name: if
      // another program creates it in between, or it is a dangling link, open fails with EEXIST
      // and the next number is tried. Any other error, such as a missing folder, would repeat for
      // every name and so ends the loop.
      UniqueFd fd = open_fd(candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
      if (fd.get() >= 0) {
        out = std::move(fd);
        return name;
      }
      if (errno != EEXIST) return err(last_os_error());
    }
    // Built from the stem each time, not from the previous name, so suffixes do not pile up as
    // "-1-2".
    name = parts.stem + "-" + std::to_string(counter);
    if (parts.ext) name += "." + *parts.ext;
  }
}

// "/a/b/./" gives "b"; "/", "." and "a/.." give none, because they name no entry that a new file
// could be called after.
std::optional<std::string> last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // A trailing "." is no component of its own.
  while (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
    path.remove_suffix(2);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  }
  if (path.empty() || path == "/" || path == ".") return std::nullopt;
  const size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  return std::string(name);
}

NameParts split_name(std::string_view name) {
  if (name == "..") return {std::string(name), std::nullopt};
  const size_t dot = name.rfind('.');
  // A leading dot starts a hidden name, not an extension: ".profile" is all stem. "a.tar.gz"
  // splits into "a.tar" and "gz", and "a." has an extension that is present but empty, so its
  // numbered form keeps the dot: "a-1.".
  if (dot == std::string_view::npos || dot == 0) return {std::string(name), std::nullopt};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

// Each character outside the kept set becomes one "-", however many bytes it takes, and dashes at
// both ends are cut: "Ärger 1!" becomes "-rger-1-" and then "rger-1". Slashes and dots cannot
// survive, so the result is always a single plain name component.
std::string sanitize_file_stem(std::string_view text, std::string_view fallback) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;  // rest of a character already counted
    const bool keep =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    out.push_back(keep ? static_cast<char>(c) : '-');
  }
  const size_t b = out.find_first_not_of('-');
  if (b == std::string::npos) return std::string(fallback);
  const size_t e = out.find_last_not_of('-');
  return out.substr(b, e - b + 1);
}

Result<std::string> read_text_file(const std::string& path) {
  struct stat st {};
  if (!exists(path, &st)) return err("File does not exist: " + path);
  // Checked before reading, since opening a FIFO could block and a folder has no text.
  if (!S_ISREG(st.st_mode)) return err("Not a file: " + path);
  auto data = read_file(path);
  if (!data) return data;
  const std::string& bytes = *data;
  const size_t window = bytes.size() < kBinaryWindow ? bytes.size() : kBinaryWindow;
  // Only the first 8192 bytes are searched. A NUL further on passes, as it is valid UTF-8, and
  // stays in the returned text.
  if (std::memchr(bytes.data(), 0, window) != nullptr)
    return err("This looks like a binary file and can't be edited as text.");
  if (!is_valid_utf8(bytes)) return err("This file isn't valid UTF-8 text and can't be edited.");
  return data;
}

Status write_text_file(const std::string& path, std::string_view content) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty() && !exists(parent.string())) {
    if (auto s = create_dirs(parent); !s) return s;
  }
  return write_file_atomic(write_target(path), content);
}

Status write_binary_file(const std::string& path, std::string_view data_base64) {
  // Decoding comes first, so bad data leaves an existing file untouched. Unlike write_text_file,
  // this creates no parent folders itself.
  auto data = base64_decode(data_base64);
  if (!data) return err("Bad data: " + data.error());
  return write_file_atomic(write_target(path), *data);
}

Status file_create(const std::string& path, std::string_view content) {
  // Checked before create_dirs, so a refused call leaves no new folders behind.
  if (exists(path)) return err("File already exists: " + path);
  if (auto s = create_dirs(fs::path(path).parent_path()); !s) return s;
  return write_file_exclusive(path, content, 0666);
}

Status file_rename(const std::string& from, const std::string& to) {
  if (!exists(from)) return err("Source does not exist: " + from);
  // An existing target is refused before its parent folders are considered, and the final
  // rename_noreplace is used so that the check is not the only guard.
  if (exists(to)) return err("Target already exists: " + to);
  if (auto s = create_dirs(fs::path(to).parent_path()); !s) return s;
  return rename_noreplace(from, to);
}

Status file_delete(platform::Trash* trash, const std::string& path) {
  if (!exists(path)) return err("Path does not exist: " + path);
  // Without a trash the call fails and the file stays; it is never deleted outright instead.
  if (!trash) return err("Cannot move to the trash: no trash is available");
  return trash->trash(path);
}

Status folder_create(const std::string& path) {
  // create_dirs succeeds on a folder that is already there, so this check is what makes a repeated
  // create an error.
  if (exists(path)) return err("Folder already exists: " + path);
  return create_dirs(path);
}

bool path_is_dir(const std::string& path) {
  struct stat st {};
  return exists(path, &st) && S_ISDIR(st.st_mode);
}

Result<std::optional<FileStat>> file_stat(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a parent in the path is a file, so nothing can exist there. Other errors,
    // such as denied access, must not pass for a missing file.
    if (errno == ENOENT || errno == ENOTDIR) return std::optional<FileStat>();
    return err(last_os_error());
  }
  if (S_ISDIR(st.st_mode)) return std::optional<FileStat>();
  FileStat out;
  // A double holds whole numbers exactly up to 2^53, far beyond current times in milliseconds.
  out.mtime_ms = static_cast<double>(mtime_ms(st));
  out.size = static_cast<double>(st.st_size);
  return std::optional<FileStat>(out);
}

Result<std::string> copy_file_into(const std::string& src, const std::string& dest_dir, const std::string& root) {
  // Judged on the file the name leads to: a link beside a note may lead to a
  // secret, a device or a FIFO, which must neither be copied nor block.
  auto opened = open_inside_root(src, root);
  if (!opened) return err("Not a file: " + src);
  struct stat st {};
  // Taken from the open descriptor, so size, mode and times belong to the file being copied even
  // if the name is pointed elsewhere meanwhile.
  if (::fstat(opened->fd.get(), &st) != 0) return err(last_os_error());
  if (auto s = create_dirs(dest_dir); !s) return std::move(s).take_error();
  // The copy is named after src as given, so a link's copy carries the link's name and not its
  // target's.
  const std::string name = last_component(src).value_or("image");
  const NameParts parts = split_name(name);

  UniqueFd in = std::move(opened->fd);
  UniqueFd out;
  // Only the permission bits are carried over, and the umask still applies to them; set-user-ID
  // and similar bits are dropped.
  auto chosen = create_free_name(dest_dir, name, parts, 1, static_cast<int>(st.st_mode & 0777), out);
  if (!chosen) return chosen;
  const fs::path target = fs::path(dest_dir) / *chosen;
  // Copy in the kernel where possible; a plain read/write loop otherwise.
  off_t copied = 0;
  bool ok = true;
  while (copied < st.st_size) {
    // Null offsets make the kernel advance both descriptors' own positions, so the read loop below
    // continues exactly where this one stopped.
    ssize_t n = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, static_cast<size_t>(st.st_size - copied), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // These four errors say only that the kernel cannot copy between this pair of files, so ok
      // stays true and the read loop takes over. Others are real failures.
      if (n < 0 && errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) ok = false;
      break;
    }
    copied += n;
  }
  // Runs after a full kernel copy too: normally it meets the end at once, but it also picks up
  // bytes added since fstat and files that report size 0.
  if (ok) {
    char buf[65536];
    for (;;) {
      ssize_t n = ::read(in.get(), buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      if (!write_all_fd(out.get(), std::string_view(buf, static_cast<size_t>(n)))) {
        ok = false;
        break;
      }
    }
  }
  if (ok && ::fsync(out.get()) != 0) ok = false;
  if (!ok) {
    // Saved before unlink, which may overwrite errno.
    const int e = errno;
    ::unlink(target.c_str());
    return err(os_error_text(e));
  }
  // A copy keeps the original's modification time, as the system copy does.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out.get(), times);
  return chosen;
}

Result<std::string> save_image_bytes(const std::string& dest_dir, std::string_view stem, std::string_view ext,
                                     std::string_view data_base64) {
  auto data = base64_decode(data_base64);
  if (!data) return err("Bad image data: " + data.error());
  if (auto s = create_dirs(dest_dir); !s) return std::move(s).take_error();
  // An extension of ".PNG" becomes "-PNG", then "PNG", and is lowered below to "png". An ext with
  // nothing usable falls back to "png", so *parts.ext is always set.
  NameParts parts{sanitize_file_stem(stem, "pasted"), sanitize_file_stem(ext, "png")};
  for (char& c : *parts.ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  UniqueFd out;
  auto chosen = create_free_name(dest_dir, parts.stem + "." + *parts.ext, parts, 1, 0666, out);
  if (!chosen) return chosen;
  // A failed write or sync removes the claimed file, so no partial image stays behind.
  if (!write_all_fd(out.get(), *data) || ::fsync(out.get()) != 0) {
    const int e = errno;
    ::unlink((fs::path(dest_dir) / *chosen).c_str());
    return err(os_error_text(e));
  }
  return chosen;
}

Status save_downloaded_file(const std::string& path, std::string_view data_base64) {
  auto data = base64_decode(data_base64);
  if (!data) return err("Bad data: " + data.error());
  // Resolved once and used for both steps, so the mark lands on the file just written. The mark
  // comes second because the write replaces the file, and an attribute set earlier would go with
  // the old one.
  const fs::path target = write_target(path);
  if (auto s = write_file_atomic(target, *data); !s) return s;
  // The mark is a courtesy to other programs: a file system without user
  // attributes leaves the file unmarked and the save still succeeds.
  (void)::setxattr(target.c_str(), kZoneMarkAttribute, kZoneMarkValue.data(), kZoneMarkValue.size(), 0);
  return {};
}

}  // namespace zudoze::workspace
