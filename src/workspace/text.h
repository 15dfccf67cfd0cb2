// Text helpers of the workspace services: Unicode lower-casing and
// case-blind search, cutting text to a number of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zudoze::workspace {

// Full Unicode lower-casing (context rules such as the final sigma
// included), locale-neutral. `out` is overwritten; its capacity is reused.
void unicode_lower_into(std::string_view text, std::string& out);
std::string unicode_lower(std::string_view text);

// For finding an ASCII text in the lower-cased form of `text`: ASCII is
// lowered, and so are the only two characters whose lower case holds ASCII
// (KELVIN SIGN to "k", U+0130 to "i" and a combining dot); every other
// character stays as it is, since its lower case cannot take part in an
// ASCII match. Line feeds stay where they are.
void lower_for_ascii_search(std::string_view text, std::string& out);

// Where the ASCII text `needle` (lower case, not empty) first occurs in `hay`
// at or after `from`, ASCII letters compared without case; npos when it does
// not. Sets `special` when the bytes it looked at hold KELVIN SIGN or U+0130,
// the characters that lower_for_ascii_search turns into ASCII: where the
// needle holds "k" or "i", the answer then needs that lowered form instead.
size_t find_ascii_nocase(std::string_view hay, std::string_view needle, size_t from, bool& special);

// True when every byte is below 0x80.
bool is_ascii(std::string_view text);

// The first `n` Unicode scalar values of valid UTF-8 text.
std::string_view first_chars(std::string_view text, size_t n);

}  // namespace zudoze::workspace
