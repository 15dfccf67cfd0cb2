#include "common/timestamp.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using zudoze::days_from_civil;
using zudoze::parse_rfc3339_ms;

constexpr uint64_t k20240115T103000 = 1705314600000ull;

struct TimeCase {
  const char* text;
  std::optional<uint64_t> ms;
};

class ParseRfc3339 : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ParseRfc3339, ReadsFixedPositions) {
  EXPECT_EQ(parse_rfc3339_ms(GetParam().text), GetParam().ms) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ParseRfc3339,
    ::testing::Values(TimeCase{"2024-01-15T10:30:00Z", k20240115T103000},
                      TimeCase{"2024-01-15T10:30:00.123Z", k20240115T103000},  // fraction ignored
                      TimeCase{"2024-01-15 10:30:00", k20240115T103000},
                      TimeCase{"2024-01-15T10:30:00+07:00", k20240115T103000},  // offset not applied
                      TimeCase{"2024/01/15 10:30:00", k20240115T103000},        // separators not examined
                      TimeCase{"2024-01-15x10x30x00", k20240115T103000},
                      TimeCase{"1970-01-01T00:00:00Z", 0ull},              // a value, not none
                      TimeCase{"1969-12-31T23:59:59Z", std::nullopt},      // before the epoch
                      TimeCase{"2024-02-30T00:00:00Z", 1709251200000ull},  // carries into March
                      TimeCase{"2024-03-01T00:00:00Z", 1709251200000ull},
                      TimeCase{"2000-02-29T12:00:00Z", 951825600000ull},   // leap day of a 400-year
                      TimeCase{"2024-13-01T00:00:00Z", 1735689600000ull},  // month 13 is next January
                      TimeCase{"2024-01-15T24:00:00Z", 1705363200000ull},  // hour 24 carries
                      TimeCase{"2024-01-15", std::nullopt},                // too short
                      TimeCase{"2024-1-15T10:30:00Z", std::nullopt},       // month field "1-"
                      TimeCase{"", std::nullopt}, TimeCase{"2024-01-15T10:30:0", std::nullopt},  // 18 bytes
                      TimeCase{"+024-01-15T10:30:00Z", std::nullopt},      // year 24: before the epoch
                      TimeCase{"2024-+1-15T10:30:00Z", k20240115T103000},  // a sign and one digit
                      TimeCase{"2024--1-15T10:30:00Z", 1700044200000ull},  // month -1 counts back
                      TimeCase{"2024-0a-15T10:30:00Z", std::nullopt},
                      TimeCase{"2024-01-15T10:30: 0Z", std::nullopt},  // a blank is no digit
                      TimeCase{"2024-+-15T10:30:00Z", std::nullopt},
                      TimeCase{"2024\xC3\xA9"
                               "01-15T10:30:00",
                               std::nullopt},  // byte 4 starts a two-byte character
                      TimeCase{"2024-01-15T10:30:00\xC3\xA9", k20240115T103000},
                      TimeCase{"2024-01-15T10:30:0\xC3\xA9", std::nullopt}));  // byte 19 inside a character

TEST(DaysFromCivil, KnownDates) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  EXPECT_EQ(days_from_civil(1600, 1, 1), -135140);  // negative eras floor, not truncate
}

}  // namespace
