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
