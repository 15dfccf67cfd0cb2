#include "file_types.h"

#include <array>
#include <optional>

#include "fs.h"

namespace zudoze {

namespace {

// Kinds the editor never opens as text, in the order they are compared.
constexpr std::array<std::string_view, 79> kExcluded = {
    // pictures
    "png", "jpg", "jpeg", "gif", "webp", "bmp", "ico", "icns", "tif", "tiff", "avif", "heic", "heif", "svgz", "psd",
    "ai",
    // audio
    "mp3", "wav", "flac", "ogg", "oga", "m4a", "aac", "wma",
    // video
    "mp4", "m4v", "mkv", "mov", "avi", "webm", "wmv", "flv",
    // archives and disk images
    "zip", "rar", "7z", "gz", "tgz", "tar", "bz2", "xz", "zst", "jar", "war", "iso",
    // executables and object code
    "exe", "dll", "so", "dylib", "bin", "msi", "apk", "dmg", "class", "o", "obj", "lib", "a", "pdb", "node", "wasm",
    // office documents
    "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "odp",
    // fonts
    "ttf", "otf", "woff", "woff2", "eot",
    // databases and data
    "sqlite", "sqlite3", "db", "dat"};

bool is_separator(char c) { return c == '/' || c == '\\'; }

bool excluded(std::string_view candidate) {
  for (auto e : kExcluded)
    if (e == candidate) return true;
  return false;
}

// The last component of a path, trailing separators ignored; empty for a
// root, an empty path or a path that ends in "..".
std::string_view last_component(std::string_view path) {
  size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  size_t start = end;
  while (start > 0 && !is_separator(path[start - 1])) --start;
  std::string_view name = path.substr(start, end - start);
  if (name == "..") return {};
  return name;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The text after the name's last dot, when that dot is not its first
// character.
std::optional<std::string_view> extension_of(std::string_view name) {
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

}  // namespace

bool is_supported_path(std::string_view path) {
  std::string_view name = last_component(path);
  if (name.empty()) return true;
  if (!is_valid_utf8(name)) return true;
  const std::string lower = ascii_lower(name);
  if (auto ext = extension_of(lower); ext && excluded(*ext)) return false;
  std::string_view whole = lower;
  if (!whole.empty() && whole.front() == '.') whole.remove_prefix(1);
  return !excluded(whole);
}

std::string lower_extension(std::string_view path) {
  auto ext = extension_of(last_component(path));
  return ext ? ascii_lower(*ext) : std::string();
}

}  // namespace zudoze
