/*
 * Turns a picture reference in a note into a path by text rules alone, without touching the disk.
 * The source is trimmed, unescaped and brought to "/" separators before it is judged, so the
 * checks see the same text that ends up in the path. One leading "../" may climb a folder; other
 * dot parts, empty parts and absolute paths are refused. Where a link really leads has to be
 * checked separately, against note_picture_root.
 */
#include "host/core/note_pictures.h"

#include <vector>

namespace zudoze::host {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes. A continuation byte
    // or other invalid lead gives 0 and fails.
    const size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) return false;
    i += n;
  }
  return true;
}

// Percent escapes decoded; a source whose escapes do not decode to text (a
// lone "%", bytes that are no UTF-8) is taken as written, as the page does.
std::string decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    // A "%" needs two more characters. "%2e" becomes 2 * 16 + 14 = 46, a "."; one bad escape
    // returns the whole source undecoded, not a half-decoded mix.
    if (i + 2 >= s.size()) return std::string(s);
    const int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
    if (hi < 0 || lo < 0) return std::string(s);
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return valid_utf8(out) ? out : std::string(s);
}

std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t slash = s.find('/', start);
    parts.push_back(s.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) return parts;
    start = slash + 1;
  }
}

// The folder of a path ("/" separators, no trailing one); a bare name is its own folder.
std::string folder_of(std::string p) {
  for (char& c : p)
    if (c == '\\') c = '/';
  while (!p.empty() && p.back() == '/') p.pop_back();
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(0, slash);
}

}  // namespace

std::optional<std::string> resolve_note_picture(std::string_view source, std::string_view note_path) {
  if (source.empty() || note_path.empty()) return std::nullopt;
  // Trimming comes before decoding, so a space written as "%20" at either end stays part of the
  // name.
  std::string src = decoded(trimmed(source));
  for (char& c : src)
    if (c == '\\') c = '/';
  if (src.empty()) return std::nullopt;
  // Checked after decoding, so "%00" and "%0A" are refused too.
  for (unsigned char c : src)
    if (c < ' ') return std::nullopt;
  const bool drive =
      src.size() >= 3 && ((src[0] | 0x20) >= 'a' && (src[0] | 0x20) <= 'z') && src[1] == ':' && src[2] == '/';
  if (drive || src[0] == '/') return std::nullopt;
  std::string base = folder_of(std::string(note_path));
  if (src.rfind("./", 0) == 0) src.erase(0, 2);
  // For the note /n/sub/x.md, "../img/a.png" shortens the base from /n/sub to /n and gives
  // /n/img/a.png. One step is removed; a second ".." is still in src and fails the part check
  // below.
  if (src.rfind("../", 0) == 0) {
    src.erase(0, 3);
    const size_t slash = base.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    base.erase(slash);
  }
  for (const std::string& s : split(src))
    if (s.empty() || s == "." || s == "..") return std::nullopt;
  return base + "/" + src;
}

std::string note_picture_root(std::string_view note_path) {
  std::string base = folder_of(std::string(note_path));
  const size_t slash = base.rfind('/');
  if (slash == std::string::npos) return "";
  base.erase(slash);
  // For /a/x.md the folder is /a, and cutting at its slash leaves nothing, which stands for the
  // root.
  return base.empty() ? "/" : base;
}

}  // namespace zudoze::host
