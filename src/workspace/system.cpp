/*
 * Hands links, files and HTML previews to a launcher, and answers queries about the host name,
 * clipboard and fonts. The launcher and clipboard are borrowed pointers that may be null, which
 * gives an error and not a crash. Clipboard HTML is checked for UTF-8 first and then, if it
 * carries the Windows header, cut down to the document by byte offsets. Font names are collected
 * by fontconfig and pass through sort_font_names, which also removes the repeats.
 */
#include "workspace/system.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <memory>

#include "common/fs.h"
#include "common/inside_root.h"
#include "common/text.h"
#include "workspace/text.h"

namespace zudoze::workspace {

namespace {

bool has_uri_scheme(std::string_view s) {
  const size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  const auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!alpha(s[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = s[i];
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

Status open_item(platform::Launcher* launcher, const std::string& item) {
  if (!launcher) return err("Cannot open " + item + ": no program launcher is available");
  if (has_uri_scheme(item)) return launcher->open_uri(item);
  return launcher->open_path(item);
}

}  // namespace

Status open_external(platform::Launcher* launcher, const std::string& url) { return open_item(launcher, url); }

Status reveal_in_explorer(platform::Launcher* launcher, const std::string& path) {
  struct stat st {};
  // Checked before the launcher, so a missing path is reported as such even when no launcher
  // exists.
  if (::stat(path.c_str(), &st) != 0) return err("Path does not exist: " + path);
  if (!launcher) return err("Cannot show " + path + ": no program launcher is available");
  return launcher->reveal(path);
}

Status open_html_in_browser(platform::Launcher* launcher, const std::optional<std::string>& path,
                            std::string_view content) {
  // A given path wins and `content` is then ignored. Trimming only tests for blank text; the path
  // goes on unchanged.
  if (path && !trim_white_space(*path).empty()) return open_item(launcher, *path);
  // The shared temporary folder is open to every user: the preview goes to
  // this user's private one.
  auto dir = private_temp_dir();
  if (!dir) return std::move(dir).take_error();
  const fs::path preview = *dir / kPreviewFileName;
  if (auto s = write_file_atomic(preview, content); !s) return s;
  // The preview is already written at this point, so the path in the message names a real file.
  if (!launcher) return err("Cannot open " + preview.string() + ": no program launcher is available");
  return launcher->open_path(preview);
}

std::string device_default_name() { return to_utf8_lossy(platform::host_name()); }

// Shorter data is no problem: substr stops at its end and the comparison is false.
bool has_windows_clipboard_header(std::string_view data) { return data.substr(0, 8) == "Version:"; }

// The offsets count from the start of the entry, header included. With "StartHTML:0000000105" and
// "EndHTML:0000000200", the result is the 95 bytes from 105 up to, but not including, 200.
std::string html_from_windows_clipboard_entry(std::string_view entry) {
  std::optional<size_t> start, end;
  bool bad_number = false;
  size_t pos = 0;
  while (pos < entry.size()) {
    size_t nl = entry.find('\n', pos);
    std::string_view line = entry.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t colon = line.find(':');
    // A line without a colon ends the header. An HTML line that has one is read as just another
    // unknown name, which does no harm unless it is one of the two offset names.
    if (colon == std::string_view::npos) break;
    const std::string_view name = line.substr(0, colon);
    if (name == "StartHTML" || name == "EndHTML") {
      const std::string_view value = trim_white_space(line.substr(colon + 1));
      size_t v = 0;
      auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
      // An empty value, "-1", "12x" or a number too large for size_t fails here. One such value
      // rejects the entry, even if a later line repeats the name with a good number.
      if (ec != std::errc() || p != value.data() + value.size()) bad_number = true;
      (name == "StartHTML" ? start : end) = v;
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (bad_number) return {};
  const size_t s = start.value_or(0), e = end.value_or(entry.size());
  // Bytes of the form 10xxxxxx continue a UTF-8 character. An offset at the second byte of "é" (C3
  // A9) would cut it in half, so it is refused; the entry's very end is allowed.
  const auto inside_char = [&](size_t at) {
    return at < entry.size() && (static_cast<unsigned char>(entry[at]) & 0xC0) == 0x80;
  };
  // The test e < s must come first in effect: without it, e - s would wrap round to a huge length.
  if (e < s || s > entry.size() || e > entry.size() || inside_char(s) || inside_char(e)) return {};
  return std::string(entry.substr(s, e - s));
}

Result<std::string> read_clipboard_html(platform::Clipboard* clipboard) {
  if (!clipboard) return err("The clipboard is not available");
  auto html = clipboard->read_html();
  // No HTML is an ordinary outcome and gives an empty text, not an error.
  if (!html || !is_valid_utf8(*html)) return std::string();
  if (has_windows_clipboard_header(*html)) return html_from_windows_clipboard_entry(*html);
  return html;
}

bool compare_font_names(std::string_view a, std::string_view b) { return unicode_lower(a) < unicode_lower(b); }

std::vector<std::string> sort_font_names(std::vector<std::string> names) {
  std::vector<std::pair<std::string, size_t>> keyed;
  keyed.reserve(names.size());
  // Each name is lower-cased once, not at every comparison. The index leads back to the original
  // spelling after the sort.
  for (size_t i = 0; i < names.size(); ++i) keyed.emplace_back(unicode_lower(names[i]), i);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  std::vector<std::string> out;
  out.reserve(names.size());
  for (auto& [key, i] : keyed) {
    // Compares original spellings, not keys. "Arial", "ARIAL", "Arial" share a key and keep their
    // order, so all three stay; "Arial", "Arial" becomes one. Each index occurs once, so names[i]
    // has not been moved from yet.
    if (!out.empty() && out.back() == names[i]) continue;
    out.push_back(std::move(names[i]));
  }
  return out;
}

std::vector<std::string> list_system_fonts() {
  struct ConfigDeleter {
    void operator()(FcConfig* c) const { FcConfigDestroy(c); }
  };
  struct SetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
  };
  // A configuration of our own per scan: each call sees the fonts installed
  // now, and concurrent scans share nothing.
  std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfigAndFonts());
  if (!config) return {};
  // An empty pattern matches every font. Since style, file and index are asked for too, a family
  // comes back once for each of its faces, and sort_font_names folds the repeats.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FILE, FC_INDEX, nullptr);
  std::unique_ptr<FcFontSet, SetDeleter> set(FcFontList(config.get(), pattern, objects));
  // The returned set does not depend on the object list or the pattern, so both can go before it
  // is read.
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  std::vector<std::string> names;
  if (set) {
    names.reserve(static_cast<size_t>(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
      FcChar8* family = nullptr;
      // Only the first family name of a font is taken. `family` points into the set, so it is
      // copied into a string while the set is alive.
      if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch || !family) continue;
      std::string name = to_utf8_lossy(reinterpret_cast<const char*>(family));
      if (!name.empty() && name[0] == '.') continue;
      names.push_back(std::move(name));
    }
  }
  return sort_font_names(std::move(names));
}

// Fails either way; the message tells a picture that could be opened within `root` from one that
// could not.
Status ocr_image(const std::string& path, const std::string& root) {
  if (open_inside_root(path, root).ok()) return err("No OCR provider on this platform yet");
  return err("Image not found: " + path);
}

}  // namespace zudoze::workspace
