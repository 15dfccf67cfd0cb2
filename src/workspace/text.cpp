#include "workspace/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZUDOZE_FIND_AVX2 1
#endif

#include <unicode/uchar.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "common/fs.h"

namespace zudoze::workspace {

namespace {

// What decode_at gives for a byte that starts no whole, well-formed character.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// Decodes the UTF-8 character at `p`, which has `avail` bytes after it (itself
// included); `len` receives its length. Notes come from anywhere: a lead byte
// without its continuation bytes, or one cut off by the end of the text, is
// kNotUtf8 with a length of 1, and nothing past `avail` is read.
char32_t decode_at(const unsigned char* p, size_t avail, size_t& len) {
  const unsigned char c = p[0];
  len = 1;
  if (c < 0x80) return c;
  size_t need = 0;
  char32_t cp = 0;
  if (c >= 0xC2 && c < 0xE0) {
    need = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c < 0xF0) {
    need = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c < 0xF5) {
    need = 4;
    cp = c & 0x07;
  } else {
    return kNotUtf8;
  }
  if (avail < need) return kNotUtf8;
  for (size_t k = 1; k < need; ++k) {
    if ((p[k] & 0xC0) != 0x80) return kNotUtf8;
    cp = (cp << 6) | (p[k] & 0x3F);
  }
  len = need;
  return cp;
}

void encode_to(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_cased(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASED); }
bool is_case_ignorable(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_CASE_IGNORABLE); }

// The Final_Sigma condition: a cased letter before the sigma (case-ignorable
// characters may stand between) and none after it.
bool final_sigma(std::string_view text, size_t at, size_t len) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  bool before = false;
  for (size_t i = at; i > 0;) {
    size_t start = i - 1;
    while (start > 0 && (p[start] & 0xC0) == 0x80) --start;
    size_t l;
    const char32_t c = decode_at(p + start, text.size() - start, l);
    i = start;
    if (is_case_ignorable(c)) continue;
    before = is_cased(c);
    break;
  }
  if (!before) return false;
  for (size_t i = at + len; i < text.size();) {
    size_t l;
    const char32_t c = decode_at(p + i, text.size() - i, l);
    i += l;
    if (is_case_ignorable(c)) continue;
    return !is_cased(c);
  }
  return true;
}

}  // namespace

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

// Eight ASCII bytes (all below 0x80) lower-cased at once: the high bit of
// each byte's sums tells ">= 'A'" and "> 'Z'".
inline uint64_t lower_ascii8(uint64_t w) {
  const uint64_t ge_a = w + 0x3f3f3f3f3f3f3f3full;
  const uint64_t gt_z = w + 0x2525252525252525ull;
  return w | (((ge_a & ~gt_z) & 0x8080808080808080ull) >> 2);
}

void unicode_lower_into(std::string_view text, std::string& out) {
  // Full lower-casing of the root locale: each character's own mapping, plus
  // the two rules that need more than one character: U+0130 becomes "i"
  // with a combining dot, and a capital sigma at a word's end the final
  // sigma. ASCII is lowered eight bytes at a time.
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (out.size() < n + 16) out.resize(n + 16);
  size_t o = 0;
  const auto room = [&](size_t need) {
    if (o + need > out.size()) out.resize(std::max(out.size() * 2, o + need));
  };
  std::string scratch;
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ull)) {
        w = lower_ascii8(w);
        room(8);
        std::memcpy(out.data() + o, &w, 8);
        o += 8;
        i += 8;
        continue;
      }
    }
    const unsigned char c0 = p[i];
    if (c0 < 0x80) {
      room(1);
      out[o++] = static_cast<char>((c0 >= 'A' && c0 <= 'Z') ? c0 + 32 : c0);
      ++i;
      continue;
    }
    size_t len;
    const char32_t c = decode_at(p + i, n - i, len);
    if (c == kNotUtf8) {
      // Bytes that are not UTF-8 stay as they are.
      room(1);
      out[o++] = static_cast<char>(c0);
      ++i;
      continue;
    }
    scratch.clear();
    if (c == 0x130) {
      scratch = "i\xCC\x87";
    } else if (c == 0x3A3) {
      encode_to(final_sigma(text, i, len) ? 0x3C2 : 0x3C3, scratch);
    } else {
      encode_to(static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))), scratch);
    }
    room(scratch.size());
    std::memcpy(out.data() + o, scratch.data(), scratch.size());
    o += scratch.size();
    i += len;
  }
  out.resize(o);
}

void lower_for_ascii_search(std::string_view text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  if (out.size() < n + 16) out.resize(n + 16);
  size_t o = 0;
  size_t i = 0;
  while (i < n) {
    if (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (!(w & 0x8080808080808080ull)) {
        w = lower_ascii8(w);
        if (o + 8 > out.size()) out.resize(out.size() * 2 + 8);
        std::memcpy(out.data() + o, &w, 8);
        o += 8;
        i += 8;
        continue;
      }
    }
    if (o + 3 > out.size()) out.resize(out.size() * 2 + 8);
    const unsigned char c = p[i];
    if (c < 0x80) {
      out[o++] = static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
      ++i;
    } else if (c == 0xE2 && i + 2 < n && p[i + 1] == 0x84 && p[i + 2] == 0xAA) {
      out[o++] = 'k';
      i += 3;
    } else if (c == 0xC4 && i + 1 < n && p[i + 1] == 0xB0) {
      out[o++] = 'i';
      out[o++] = '\xCC';
      out[o++] = '\x87';
      i += 2;
    } else {
      out[o++] = static_cast<char>(c);
      ++i;
    }
  }
  out.resize(o);
}

namespace {

inline unsigned char fold_ascii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// KELVIN SIGN is E2 84 AA, U+0130 is C4 B0; `i` is at the 84 or the C4.
inline bool special_at(const unsigned char* p, size_t i, size_t n) {
  if (p[i] == 0xC4) return i + 1 < n && p[i + 1] == 0xB0;
  return p[i] == 0x84 && i > 0 && p[i - 1] == 0xE2 && i + 1 < n && p[i + 1] == 0xAA;
}

inline bool matches_at(const unsigned char* p, std::string_view needle) {
  for (size_t j = 0; j < needle.size(); ++j)
    if (fold_ascii(p[j]) != static_cast<unsigned char>(needle[j])) return false;
  return true;
}

#if defined(ZUDOZE_FIND_AVX2)
// The sixteen-place step below, thirty-two places at a time: moves `i` over
// the blocks it looked at and returns where the needle is, or npos.
__attribute__((target("avx2"))) size_t find_blocks_avx2(const unsigned char* p, size_t n, std::string_view needle,
                                                        size_t& i, bool& special) {
  const size_t m = needle.size();
  const auto first = static_cast<unsigned char>(needle[0]), last = static_cast<unsigned char>(needle[m - 1]);
  const bool first_letter = first >= 'a' && first <= 'z', last_letter = last >= 'a' && last <= 'z';
  const __m256i fold_first = _mm256_set1_epi8(first_letter ? 0x20 : 0);
  const __m256i fold_last = _mm256_set1_epi8(last_letter ? 0x20 : 0);
  const __m256i want_first = _mm256_set1_epi8(static_cast<char>(first));
  const __m256i want_last = _mm256_set1_epi8(static_cast<char>(last));
  const __m256i c4 = _mm256_set1_epi8(static_cast<char>(0xC4)), x84 = _mm256_set1_epi8(static_cast<char>(0x84));
  for (; i + m - 1 + 32 <= n; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + m - 1));
    const __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, fold_first), want_first),
                                         _mm256_cmpeq_epi8(_mm256_or_si256(b, fold_last), want_last));
    unsigned odd = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, c4), _mm256_cmpeq_epi8(a, x84))));
    while (odd) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(odd));
      if (special_at(p, i + bit, n)) special = true;
      odd &= odd - 1;
    }
    unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
    while (mask) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (matches_at(p + i + bit, needle)) return i + bit;
      mask &= mask - 1;
    }
  }
  return std::string_view::npos;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

}  // namespace

size_t find_ascii_nocase(std::string_view hay, std::string_view needle, size_t from, bool& special) {
  const auto* p = reinterpret_cast<const unsigned char*>(hay.data());
  const size_t n = hay.size(), m = needle.size();
  if (m == 0 || m > n || from > n - m) {
    for (size_t i = from; i < n; ++i)
      if ((p[i] == 0xC4 || p[i] == 0x84) && special_at(p, i, n)) special = true;
    return std::string_view::npos;
  }
  const auto first = static_cast<unsigned char>(needle[0]), last = static_cast<unsigned char>(needle[m - 1]);
  size_t i = from;
#if defined(ZUDOZE_FIND_AVX2)
  if (kHasAvx2) {
    if (const size_t at = find_blocks_avx2(p, n, needle, i, special); at != std::string_view::npos) return at;
  }
#endif
#if defined(__SSE2__)
  // Sixteen places at a time: a place is a candidate when its byte and the
  // byte m - 1 further on equal the needle's first and last, letters folded
  // by setting bit 0x20 (which also folds a few punctuation marks: the full
  // comparison sorts those out).
  const bool first_letter = first >= 'a' && first <= 'z', last_letter = last >= 'a' && last <= 'z';
  const __m128i fold_first = _mm_set1_epi8(first_letter ? 0x20 : 0);
  const __m128i fold_last = _mm_set1_epi8(last_letter ? 0x20 : 0);
  const __m128i want_first = _mm_set1_epi8(static_cast<char>(first));
  const __m128i want_last = _mm_set1_epi8(static_cast<char>(last));
  const __m128i c4 = _mm_set1_epi8(static_cast<char>(0xC4)), x84 = _mm_set1_epi8(static_cast<char>(0x84));
  for (; i + m - 1 + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + m - 1));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, fold_first), want_first),
                                      _mm_cmpeq_epi8(_mm_or_si128(b, fold_last), want_last));
    unsigned odd =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, c4), _mm_cmpeq_epi8(a, x84))));
    while (odd) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(odd));
      if (special_at(p, i + bit, n)) special = true;
      odd &= odd - 1;
    }
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    while (mask) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
      if (matches_at(p + i + bit, needle)) return i + bit;
      mask &= mask - 1;
    }
  }
#endif
  for (; i + m <= n; ++i) {
    if ((p[i] == 0xC4 || p[i] == 0x84) && special_at(p, i, n)) special = true;
    if (matches_at(p + i, needle)) return i;
  }
  for (; i < n; ++i)
    if ((p[i] == 0xC4 || p[i] == 0x84) && special_at(p, i, n)) special = true;
  return std::string_view::npos;
}

std::string unicode_lower(std::string_view text) {
  std::string out;
  unicode_lower_into(text, out);
  return out;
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

}  // namespace zudoze::workspace
