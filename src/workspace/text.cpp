#include "workspace/text.h"

#include <unicode/ucasemap.h>
#include <unicode/utypes.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/fs.h"

namespace zudoze::workspace {

namespace {

// Length of the valid sequence at `p` (1 to 4), or 0 with `bad` set to the
// number of bytes that form the invalid sequence's maximal prefix.
size_t utf8_sequence(const unsigned char* p, size_t left, size_t& bad) {
  const unsigned char c = p[0];
  if (c < 0x80) return 1;
  size_t len;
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
  bad = i;
  return 0;
}

struct CaseMapDeleter {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

UCaseMap* case_map() {
  thread_local std::unique_ptr<UCaseMap, CaseMapDeleter> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapDeleter> m(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode case mapping unavailable: ") + u_errorName(status));
    return m;
  }();
  return map.get();
}

constexpr bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// Length of a Unicode white-space character at the start of `s`, or 0.
size_t space_at(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return is_ascii_space(c) ? 1 : 0;
  const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;                                 // U+0085, U+00A0
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;                                   // U+1680
  if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;                                                                                // U+2000..200A, 2028, 2029, 202F
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;                                   // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;                                   // U+3000
  return 0;
}

// Length of a Unicode white-space character that ends `s`, or 0.
size_t space_before_end(std::string_view s) {
  if (s.empty()) return 0;
  if (static_cast<unsigned char>(s.back()) < 0x80) return is_ascii_space(static_cast<unsigned char>(s.back())) ? 1 : 0;
  for (size_t len = 2; len <= 3 && len <= s.size(); ++len)
    if (space_at(s.substr(s.size() - len)) == len) return len;
  return 0;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  // Common case: nothing to replace.
  std::string out;
  while (i < n) {
    size_t bad = 0;
    const size_t len = utf8_sequence(p + i, n - i, bad);
    if (len == 0) break;
    i += len;
  }
  if (i == n) return std::string(bytes);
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

bool is_ascii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  while (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    if (w & 0x8080808080808080ull) return false;
    p += 8;
    n -= 8;
  }
  while (n--) {
    if (static_cast<unsigned char>(*p++) & 0x80) return false;
  }
  return true;
}

bool is_valid_utf8_fast(std::string_view text) {
  // Skip the leading ASCII run word by word; most notes are mostly ASCII.
  size_t i = 0;
  const size_t n = text.size();
  while (i + 8 <= n) {
    uint64_t w;
    std::memcpy(&w, text.data() + i, 8);
    if (w & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < n && !(static_cast<unsigned char>(text[i]) & 0x80)) ++i;
  if (i == n) return true;
  return is_valid_utf8(text.substr(i));
}

void unicode_lower_into(std::string_view text, std::string& out) {
  if (is_ascii(text)) {
    out.resize(text.size());
    char* o = out.data();
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      o[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return;
  }
  UCaseMap* map = case_map();
  // Lower-casing rarely grows UTF-8 text; one retry covers the rest.
  out.resize(text.size() + text.size() / 8 + 16);
  UErrorCode status = U_ZERO_ERROR;
  int32_t len = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                     static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(len));
    status = U_ZERO_ERROR;
    len = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                               static_cast<int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Unicode lower-casing failed: ") + u_errorName(status));
  out.resize(static_cast<size_t>(len));
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  unicode_lower_into(text, out);
  return out;
}

std::string_view trim_unicode(std::string_view text) {
  while (size_t n = space_at(text)) text.remove_prefix(n);
  while (size_t n = space_before_end(text)) text.remove_suffix(n);
  return text;
}

std::string_view first_chars(std::string_view text, size_t n) {
  size_t i = 0;
  for (size_t count = 0; i < text.size(); ++count) {
    if (count == n) return text.substr(0, i);
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return text;
}

void append_json_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

}  // namespace zudoze::workspace
