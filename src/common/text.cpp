/*
 * Works on raw bytes that need not be valid UTF-8. Trimming strips one character at a time from
 * either end and returns a view into the caller's text, so that text must outlive it. The lossy
 * conversion steps through its input with utf8_sequence, which reports either a good length or how
 * many bytes to replace.
 */
#include "text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace zudoze {

namespace {

// Length of the white-space character at the start of `s`, or 0.
size_t white_space_at(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D) ? 1 : 0;
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  const int32_t n = static_cast<int32_t>(std::min<size_t>(s.size(), 4));
  int32_t i = 0;
  UChar32 cp = 0;
  U8_NEXT(p, i, n, cp);
  // U8_NEXT gives a negative code point for malformed bytes, so those count as text and stop the
  // trimming.
  return cp >= 0 && u_isUWhiteSpace(cp) ? static_cast<size_t>(i) : 0;
}

// Length of the white-space character that ends `s`, or 0.
size_t white_space_before_end(std::string_view s) {
  // The start of the last character is unknown, so tails of 1 to 4 bytes are tried. For E2 80 89
  // (a thin space) the tails 89 and 80 89 are malformed, and the third try matches all 3 bytes.
  for (size_t len = 1; len <= 4 && len <= s.size(); ++len)
    if (white_space_at(s.substr(s.size() - len)) == len) return len;
  return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  while (size_t n = white_space_at(text)) text.remove_prefix(n);
  while (size_t n = white_space_before_end(text)) text.remove_suffix(n);
  return text;
}

// Needs `left` of at least 1. `bad` is set only when 0 is returned.
size_t utf8_sequence(const unsigned char* p, size_t left, size_t& bad) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
  // Bounds for the second byte, narrowed below: E0 and F0 would otherwise allow overlong forms, ED
  // surrogates, and F4 values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    bad = 1;
    return 0;
  }
  size_t i = 1;
  for (; i < len; ++i) {
    if (i >= left) break;
    const unsigned char b = p[i];
    const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) break;
  }
  if (i == len) return len;
  // At least 1, so callers always move on. E2 82 41 gives 2: one replacement character stands for
  // both bytes, and 41 is read again as a letter.
  bad = i;
  return 0;
}

std::string to_utf8_lossy(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  // Common case: nothing to replace.
  while (i < n) {
    size_t bad = 0;
    const size_t len = utf8_sequence(p + i, n - i, bad);
    if (len == 0) break;
    i += len;
  }
  if (i == n) return std::string(bytes);
  std::string out;
  out.reserve(n + 8);
  out.append(bytes.substr(0, i));
  while (i < n) {
    size_t bad = 0;
    const size_t len = utf8_sequence(p + i, n - i, bad);
    if (len) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

// Escapes twice, because the file's string rules are undone before the Exec rules: a$b becomes
// "a\$b" with its quotes, then "a\\$b" in the file.
std::string desktop_exec_arg(std::string_view arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#`()";
  // An empty argument needs the quotes, or it would vanish from the command line.
  const bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string_view::npos;
  std::string exec;  // the argument as the Exec rules want it
  if (quote) exec += '"';
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) exec += '\\';
    // A single percent sign would start a field code such as %f.
    if (c == '%') exec += '%';
    exec += c;
  }
  if (quote) exec += '"';
  std::string value;  // then as a desktop-entry string value
  for (char c : exec) {
    if (c == '\\')
      value += "\\\\";
    else if (c == '\n')
      value += "\\n";
    else if (c == '\t')
      value += "\\t";
    else
      value += c;
  }
  return value;
}

}  // namespace zudoze
