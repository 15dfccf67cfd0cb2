// Date-time texts of notes' front matter and of Drive's file records, read
// at fixed byte positions into milliseconds since the Unix epoch.
//
// Only the six clock fields are read; fractional seconds, "Z" and any offset
// after the seconds are ignored, so an offset is never applied (a clock time
// written with +07:00 reads as that clock time in UTC). Field ranges are not
// checked: a month 13 or a day 30 of February simply carries over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zudoze {

// Days of the proleptic Gregorian date y-m-d since 1970-01-01.
constexpr int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
  if (m < 3) y -= 1;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  return d + (153 * m - 457 + (m < 3 ? 1836 : 0)) / 5 + era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 - 719469;
}

namespace detail {

constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A fixed-width signed decimal field: optional sign, then digits only.
constexpr bool read_field(std::string_view s, size_t from, size_t to, int64_t& out) {
  size_t i = from;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') {
    negative = s[i] == '-';
    ++i;
  }
  if (i == to) return false;
  int64_t v = 0;
  for (; i < to; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = negative ? -v : v;
  return true;
}

}  // namespace detail

// Milliseconds since 1970-01-01T00:00:00Z, or no value when the text cannot
// be read or lies before the epoch. Constant time, allocates nothing.
constexpr std::optional<uint64_t> parse_rfc3339_ms(std::string_view text) {
  if (text.size() < 19) return std::nullopt;
  constexpr size_t kBounds[] = {4, 5, 7, 8, 10, 11, 13, 14, 16, 17};
  for (size_t b : kBounds)
    if (detail::is_continuation(static_cast<unsigned char>(text[b]))) return std::nullopt;
  if (text.size() > 19 && detail::is_continuation(static_cast<unsigned char>(text[19]))) return std::nullopt;
  int64_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!detail::read_field(text, 0, 4, year) || !detail::read_field(text, 5, 7, month) ||
      !detail::read_field(text, 8, 10, day) || !detail::read_field(text, 11, 13, hour) ||
      !detail::read_field(text, 14, 16, minute) || !detail::read_field(text, 17, 19, second))
    return std::nullopt;
  const int64_t seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  if (seconds < 0) return std::nullopt;
  return static_cast<uint64_t>(seconds) * 1000;
}

}  // namespace zudoze
