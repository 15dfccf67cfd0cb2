// Text helpers shared by the services.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zudoze {

// Bytes as valid UTF-8 text: valid sequences stay as they are and each
// maximal prefix of an invalid sequence becomes one U+FFFD, the usual rule
// of browsers and JSON peers (a truncated character is one replacement, a
// surrogate or overlong form is one per byte).
std::string to_utf8_lossy(std::string_view bytes);

// Length (1 to 4) of the valid UTF-8 character at `p`, which has `left` > 0
// bytes, or 0 with `bad` set to the length of the invalid sequence's maximal
// prefix (at least 1).
size_t utf8_sequence(const unsigned char* p, size_t left, size_t& bad);

// Unicode white space (the White_Space property, as ICU gives it) off both
// ends of UTF-8 text. A byte that starts no whole character is kept.
std::string_view trim_white_space(std::string_view text);

// One argument as written in a desktop entry's Exec value: bare when it holds
// none of the reserved characters (launchers that split on spaces and run the
// first word, such as xdg-open without a desktop, need that), else in double
// quotes with '"', '`', '$' and '\' escaped; '%' is doubled either way, and
// the value's own backslash escaping is applied on top.
std::string desktop_exec_arg(std::string_view arg);

}  // namespace zudoze
