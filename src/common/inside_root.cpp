/*
 * Resolves a path and its root to real paths, compares the two as text, then opens the resolved
 * name and checks the descriptor itself, because a name can change between one step and the next.
 * read_inside_root builds on open_inside_root and holds the cap a second time while it reads. The
 * picture check stands apart from both and looks only at the bytes it is handed.
 */
#include "inside_root.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace zudoze {
namespace {

// realpath(3): every link and "." / ".." resolved; fails for a missing file.
Result<fs::path> real_path(const fs::path& p) {
  // With a null buffer realpath allocates the result with malloc, so it has to go back through
  // free.
  std::unique_ptr<char, decltype(&std::free)> r(::realpath(p.c_str(), nullptr), &std::free);
  if (!r) return err(errno == ENOENT || errno == ENOTDIR ? std::string("Not found") : last_os_error());
  return fs::path(r.get());
}

// Both paths must be resolved already, since this compares text. The "/" after the prefix keeps
// out siblings: for root /home/a the child /home/ab/x has 'b' at position 7 and fails. The root
// itself does not count as inside.
bool inside(const fs::path& child, const fs::path& root) {
  const std::string c = child.string(), r = root.string();
  // This root already ends in its separator, so the test below would look for a second one.
  if (r == "/") return true;
  return c.size() > r.size() && c.compare(0, r.size(), r) == 0 && c[r.size()] == '/';
}

}  // namespace

Result<InsideFile> open_inside_root(const fs::path& path, const fs::path& root, uint64_t max_bytes) {
  // A relative path would depend on the working directory.
  if (path.empty() || !path.is_absolute()) return err("Not found");
  auto real = real_path(path);
  if (!real) return real.take_error();
  // An empty root skips only the containment test; the type and size checks still apply.
  if (!root.empty()) {
    auto real_root = real_path(root);
    if (!real_root || !inside(*real, *real_root)) return err("Outside the allowed folder");
  }
  // Judged before opening: opening a device or a FIFO already does something.
  struct stat st {};
  if (::lstat(real->c_str(), &st) != 0) return err(last_os_error());
  if (!S_ISREG(st.st_mode)) return err("Not a regular file");
  InsideFile f;
  // O_NOFOLLOW refuses a link put in place of the last component, O_NONBLOCK keeps a swapped-in
  // FIFO from waiting for a writer, and O_NOCTTY keeps a terminal from becoming the controlling
  // one.
  f.fd = open_fd(*real, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (f.fd.get() < 0) return err(last_os_error());
  // And again after: the name may have been swapped for something else.
  if (::fstat(f.fd.get(), &st) != 0) return err(last_os_error());
  if (!S_ISREG(st.st_mode)) return err("Not a regular file");
  // The kernel's own files say "regular" with a size of 0 and make up their
  // bytes on reading (the environment, memory maps): never a picture.
  struct statfs sfs {};
  if (::fstatfs(f.fd.get(), &sfs) != 0) return err(last_os_error());
  if (sfs.f_type == PROC_SUPER_MAGIC || sfs.f_type == SYSFS_MAGIC || sfs.f_type == DEBUGFS_MAGIC)
    return err("Not a regular file");
  std::error_code ec;
  // O_NOFOLLOW covers only the last component, so a parent folder swapped for a link would still
  // be followed. The kernel's own name for the descriptor shows where the open ended up.
  const fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(f.fd.get()), ec);
  if (!ec && opened != *real) return err("Outside the allowed folder");
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return err("Larger than " + std::to_string(max_bytes) + " bytes");
  // Non-blocking mode was wanted only for the open; callers get a descriptor that blocks.
  const int flags = ::fcntl(f.fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(f.fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  f.real = std::move(*real);
  f.size = static_cast<uint64_t>(st.st_size);
  return f;
}

Result<std::string> read_inside_root(const fs::path& path, const fs::path& root, uint64_t max_bytes) {
  auto f = open_inside_root(path, root, max_bytes);
  if (!f) return f.take_error();
  // Read to the end, not to the size seen: a file that grows meanwhile still
  // stops at the cap.
  std::string out;
  // For a file of 100 bytes the first read fills the buffer, the buffer grows to 65636, the next
  // read returns 0 and the final resize brings it back to 100.
  out.resize(static_cast<size_t>(f->size));
  size_t have = 0;
  for (;;) {
    if (have == out.size()) {
      // At the cap there is no room left to grow, so one extra byte tells a file of exactly
      // max_bytes from a longer one.
      if (out.size() >= max_bytes) {
        char probe;
        const ssize_t n = read_full_fd(f->fd.get(), &probe, 1);
        if (n < 0) return err(last_os_error());
        if (n > 0) return err("Larger than " + std::to_string(max_bytes) + " bytes");
        break;
      }
      out.resize(static_cast<size_t>(std::min<uint64_t>(max_bytes, out.size() + 65536)));
    }
    const ssize_t n = read_full_fd(f->fd.get(), out.data() + have, out.size() - have);
    if (n < 0) return err(last_os_error());
    have += static_cast<size_t>(n);
    // read_full_fd comes back short only at the end of the file, so unfilled room means there is
    // no more.
    if (n == 0 || have < out.size()) break;
  }
  out.resize(have);
  return out;
}

std::string sniff_picture(std::string_view b) {
  auto starts = [&](std::string_view magic, size_t at = 0) {
    // The size test comes first, so input that is too short simply does not match and substr never
    // starts past the end.
    return b.size() >= at + magic.size() && b.substr(at, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return "png";
  if (starts("\xff\xd8\xff")) return "jpeg";
  if (starts("GIF87a") || starts("GIF89a")) return "gif";
  if (starts("RIFF") && starts("WEBP", 8)) return "webp";
  if (starts("BM") && b.size() >= 26) {
    // Two letters are a weak mark that plain text can share, so the little-endian header length
    // must also be a known one: bytes 28 00 give 40, and the upper two bytes must be zero.
    const auto header = static_cast<unsigned char>(b[14]) | static_cast<unsigned char>(b[15]) << 8;
    if ((header == 12 || header == 40 || header == 52 || header == 56 || header == 108 || header == 124) &&
        b[16] == 0 && b[17] == 0)
      return "bmp";
  }
  // The explicit length keeps the zero bytes; a bare literal would end at the first one and match
  // anything.
  if (starts(std::string_view("\0\0\1\0", 4)) && b.size() >= 22 && (b[4] != 0 || b[5] != 0)) return "ico";
  if (starts("II*\0") || starts("MM\0*")) return "tiff";
  if (starts("ftyp", 4)) {
    const std::string_view brand = b.size() >= 12 ? b.substr(8, 4) : std::string_view();
    if (brand == "avif" || brand == "avis") return "avif";
    if (brand == "heic" || brand == "heix" || brand == "mif1" || brand == "msf1") return "heic";
  }
  // SVG is text: an optional byte-order mark, white space, XML prolog,
  // comments and a doctype may come before the <svg element.
  std::string_view t = b.substr(0, 4096);
  if (t.starts_with("\xef\xbb\xbf")) t.remove_prefix(3);
  for (;;) {
    while (!t.empty() && (t[0] == ' ' || t[0] == '\t' || t[0] == '\r' || t[0] == '\n')) t.remove_prefix(1);
    // The name must end after "<svg", so "<svgx>" does not count.
    if (t.starts_with("<svg") && t.size() > 4 &&
        (t[4] == ' ' || t[4] == '>' || t[4] == '\n' || t[4] == '\t' || t[4] == '\r' || t[4] == '/'))
      return "svg";
    // The comment form is tested before the general "<!", or a ">" inside a comment would end it
    // too early.
    std::string_view close;
    if (t.starts_with("<?"))
      close = "?>";
    else if (t.starts_with("<!--"))
      close = "-->";
    else if (t.starts_with("<!"))
      close = ">";
    else
      return "";
    const size_t end = t.find(close);
    if (end == std::string_view::npos) return "";
    t.remove_prefix(end + close.size());
  }
}

}  // namespace zudoze
