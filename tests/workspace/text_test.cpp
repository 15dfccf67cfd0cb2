#include "common/text.h"
#include "workspace/text.h"

#include <gtest/gtest.h>
#include <unicode/ucasemap.h>

#include "common/json.h"

#include <string>
#include <vector>

namespace ws = zudoze::workspace;

namespace {

// ICU's own full lower-casing of the root locale, the reference.
std::string icu_lower(const std::string& s) {
  UErrorCode status = U_ZERO_ERROR;
  static UCaseMap* map = ucasemap_open("", 0, &status);
  std::string out(s.size() * 3 + 8, '\0');
  int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), s.data(),
                                   static_cast<int32_t>(s.size()), &status);
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(n) : 0);
  return out;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(UnicodeLower, EveryCharacterAgreesWithTheReference) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = "A" + utf8(c) + "b";
    ASSERT_EQ(ws::unicode_lower(s), icu_lower(s)) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(UnicodeLower, BytesThatAreNotUtf8StayAsTheyAre) {
  // A note may hold anything: a character cut off by the text's end, a lead
  // byte without its continuation bytes, a stray continuation byte. Each is
  // kept as it is and nothing past the text is read.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ABC\xC3", "abc\xC3"},
      {"X\xE2\x82", "x\xE2\x82"},
      {"\xF0\x9F\x98", "\xF0\x9F\x98"},
      {"\x80Q", "\x80q"},
      {"\xC3Q\xC3\x89", "\xC3q\xC3\xA9"},
      {"\xCE\x91\xCE\xA3\xC3", "\xCE\xB1\xCF\x82\xC3"},
      {"\xFF\xFE\xF5\x80", "\xFF\xFE\xF5\x80"},
  };
  for (const auto& [in, want] : cases) {
    // Copied into a buffer of exactly its size, so a read past it is a read past the text.
    const std::vector<char> exact(in.begin(), in.end());
    EXPECT_EQ(ws::unicode_lower(std::string_view(exact.data(), exact.size())), want) << in;
  }
}

// Every run of non-ASCII bytes as one marker: an ASCII text is found in a
// string exactly when it is found in this form of it.
std::string ascii_shape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x80)
      out.push_back(static_cast<char>(c));
    else if (out.empty() || out.back() != '\x80')
      out.push_back('\x80');
  }
  return out;
}

TEST(UnicodeLower, AsciiSearchFormFindsWhatTheFullFormFinds) {
  std::string fast;
  for (char32_t c = 0x80; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string s = "A" + utf8(c) + "Kb\n";
    ws::lower_for_ascii_search(s, fast);
    ASSERT_EQ(ascii_shape(fast), ascii_shape(ws::unicode_lower(s))) << std::hex << static_cast<uint32_t>(c);
  }
}

TEST(UnicodeLower, SigmaContexts) {
  const std::string sigma = "\xCE\xA3";
  for (const std::string& s :
       std::vector<std::string>{sigma, "A" + std::string(sigma), "A" + std::string(sigma) + "B",
                                "A" + std::string(sigma) + " b", "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3\n\xCE\xA3\xCE\x91",
                                "A'" + std::string(sigma) + "'", "A.\xCE\xA3", "\xC4\xB0stanbul",
                                "\xE1\xBA\x9E"
                                "STRASSE"})
    EXPECT_EQ(ws::unicode_lower(s), icu_lower(s)) << s;
}

TEST(TextHelpers, JsonStringsAsTheJsonWriterWritesThem) {
  std::vector<std::string> texts = {"",     "plain",        "0123456789abcdef\"",  "0123456789\\abcdef",
                                    "\x1f", "\x7f\xC3\xA9", std::string("a\0b", 3)};
  for (int c = 0; c < 0x20; ++c) texts.push_back("abcdefghij" + std::string(1, static_cast<char>(c)) + "klmnopqrs");
  // Each special byte at every character boundary of a text longer than the
  // blocks the writer looks at, among letters of other scripts.
  const std::string base = "caf\xC3\xA9 \xE0\xB8\x81 0123456789 abcdefghij KLMNOPQRST \xF0\x9F\x98\x80 xyz";
  for (const char special : {'"', '\\', '\n', '\x01', '\x1f', '\x7f', ' '})
    for (size_t at = 0; at <= base.size(); ++at)
      if (at == base.size() || (static_cast<unsigned char>(base[at]) & 0xC0) != 0x80)
        texts.push_back(base.substr(0, at) + special + base.substr(at));
  for (const auto& t : texts) {
    std::string out;
    zudoze::append_json_string(out, t);
    EXPECT_EQ(out, zudoze::Json(t).dump()) << t;
  }
}

TEST(TextHelpers, TrimAndCut) {
  EXPECT_EQ(zudoze::trim_white_space("\xE2\x80\x83 x y\t\xC2\x85"), "x y");
  EXPECT_EQ(ws::first_chars("\xE0\xB8\x81"
                            "ab",
                            2),
            "\xE0\xB8\x81"
            "a");
}

}  // namespace
