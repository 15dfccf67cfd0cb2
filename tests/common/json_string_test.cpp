// The JSON string writer that large answers and the sync engine's files are
// written with: the library's own text for every input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/json.h"

namespace {

std::string library(const std::string& text) {
  return zudoze::Json(text).dump(-1, ' ', false, zudoze::Json::error_handler_t::replace);
}

TEST(AppendJsonString, ControlCharactersAndInvalidUtf8AsTheLibraryWritesThem) {
  std::vector<std::string> texts = {"", "plain", "\x7f", std::string("a\0b", 3), "caf\xC3\xA9 \xF0\x9F\x98\x80"};
  // Every control character, alone and among text long enough for the
  // writer's block scans.
  for (int c = 0; c < 0x20; ++c) {
    texts.push_back(std::string(1, static_cast<char>(c)));
    texts.push_back("0123456789abcdefghij" + std::string(1, static_cast<char>(c)) + "klmnopqrstuvwxyz0123");
  }
  // Bytes that are not UTF-8: lone continuation bytes, cut-off characters,
  // overlong forms, surrogates, bytes never used, code points past U+10FFFF,
  // at the start, in the middle and at the end, next to escapes.
  const std::vector<std::string> bad = {
      "\x80",         "\xBF",         "\xC2", "\xE2\x82", "\xF0\x9F\x98",     "\xC0\xAF",
      "\xE0\x80\xAF", "\xED\xA0\x80", "\xFF", "\xFE",     "\xF4\x90\x80\x80", "\xF8\x88\x80\x80\x80"};
  for (const auto& b : bad) {
    texts.push_back(b);
    texts.push_back(b + "after");
    texts.push_back("before" + b);
    texts.push_back("0123456789abcdef\"\n" + b + "\\\x01 0123456789abcdef");
  }
  for (const auto& t : texts) {
    std::string out = "[";
    zudoze::append_json_string(out, t);
    EXPECT_EQ(out, "[" + library(t)) << t;
    // Whatever the input, the answer is JSON that reads back.
    EXPECT_NO_THROW((void)zudoze::Json::parse(out.substr(1))) << t;
  }
}

}  // namespace
