#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

std::string r(int n) {
  std::string s;
  while (n-- > 0) s += R;
  return s;
}

TEST(ToUtf8Lossy, Table) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", ""},
      {"ok \xC3\xA9 \xE0\xB8\x81 \xF0\x9F\x98\x80", "ok \xC3\xA9 \xE0\xB8\x81 \xF0\x9F\x98\x80"},
      {"a\xFF"
       "b",
       "a" + r(1) + "b"},
      {"caf\xE9", "caf" + r(1)},
      {"\x80\x80", r(2)},  // lone continuation bytes: one each
      {"\xE0\xB8", r(1)},  // truncated at the end: one for the prefix
      {"\xE0\xB8"
       "a",
       r(1) + "a"},  // truncated in the middle
      {"\xF0\x9F\x98", r(1)},
      {"\xC0\x80", r(2)},              // overlong NUL
      {"\xE0\x80\xAF", r(3)},          // overlong slash
      {"\xED\xA0\x80", r(3)},          // surrogate
      {"\xF4\x90\x80\x80", r(4)},      // above U+10FFFF
      {"\xF8\x88\x80\x80\x80", r(5)},  // five-byte form
      {"\xC3\xA9\xFF\xC3\xA9", "\xC3\xA9" + r(1) + "\xC3\xA9"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(zudoze::to_utf8_lossy(c.in), c.want) << c.in;
}

}  // namespace

namespace {

TEST(DesktopExecArg, QuotesOnlyWhatTheRulesAskFor) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"/usr/bin/zudoze", "/usr/bin/zudoze"},
      {"/opt/zudoze-1.2/bin/zudoze_app", "/opt/zudoze-1.2/bin/zudoze_app"},
      {"/home/a b/zudoze", "\"/home/a b/zudoze\""},
      {"/x/it's", "\"/x/it's\""},
      {"/x/$HOME", "\"/x/\\\\$HOME\""},
      {"/x/a\"b", "\"/x/a\\\\\"b\""},
      {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
      {"/x/100%", "/x/100%%"},
      {"/x/(1)", "\"/x/(1)\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(zudoze::desktop_exec_arg(c.in), c.want) << c.in;
}

}  // namespace

namespace white_space {

// The table both trimmers kept by hand before ICU gave the set: every
// character with the White_Space property, as UTF-8.
size_t table_space_at(std::string_view s) {
  if (s.empty()) return 0;
  const auto c = static_cast<unsigned char>(s[0]);
  if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
  const auto b = [&](size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0; };
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;
  if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
    return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;
  return 0;
}

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

TEST(TrimWhiteSpace, TrimsExactlyTheCharactersOfTheOldTable) {
  size_t spaces = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const std::string c = utf8(cp);
    const bool table = table_space_at(c) == c.size();
    spaces += table;
    // Alone, at the start and at the end of a word, and twice between words.
    ASSERT_EQ(zudoze::trim_white_space(c).empty(), table) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(zudoze::trim_white_space(c + "a"), table ? "a" : c + "a") << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(zudoze::trim_white_space("a" + c), table ? "a" : "a" + c) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(zudoze::trim_white_space(c + c + "a" + c + "b" + c + c),
              table ? "a" + c + "b" : c + c + "a" + c + "b" + c + c)
        << std::hex << static_cast<uint32_t>(cp);
  }
  EXPECT_EQ(spaces, 25u);
}

TEST(TrimWhiteSpace, BytesThatStartNoCharacterStay) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"\xC2", "\xC2"},                    // U+00A0 cut off after its lead byte
      {"\xE2\x80", "\xE2\x80"},            // U+2000 cut off
      {" \xE3\x80 ", "\xE3\x80"},          // U+3000 cut off between spaces
      {"\xA0 x \x85", "\xA0 x \x85"},      // continuation bytes of U+00A0 and U+0085 alone
      {"\xC0\xA0 x", "\xC0\xA0 x"},        // an overlong space
      {"\xE0\x80\xA0x", "\xE0\x80\xA0x"},  // an overlong space in three bytes
      {"\xC2\xA0\xFF\xC2\xA0", "\xFF"},    // a byte that is never UTF-8 between spaces
  };
  for (const auto& c : cases) EXPECT_EQ(zudoze::trim_white_space(c.in), c.want) << c.in;
}

}  // namespace white_space
