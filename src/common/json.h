// JSON reading and writing shared by every native service.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

// An absent optional is written as null.
namespace nlohmann {
template <typename T>
struct adl_serializer<std::optional<T>> {
  template <typename J>
  static void to_json(J& j, const std::optional<T>& v) {
    if (v)
      j = *v;
    else
      j = nullptr;
  }
};
}  // namespace nlohmann

namespace zudoze {

// Records are written with their keys in declaration order.
using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects parse_json_strict takes. No file or
// answer this program reads comes near it.
inline constexpr std::size_t kMaxJsonDepth = 128;

// Parses JSON text strictly: any syntax error, any object that repeats a key,
// and any value nested deeper than kMaxJsonDepth fails. The error text is the
// reader's own description.
Result<Json> parse_json_strict(std::string_view text);

// Compact JSON text of a value (the form every file and answer uses).
std::string dump_json(const Json& value);

// Appends `text` as a JSON string literal, byte for byte what dump_json
// writes for it (bytes that are not UTF-8 included): the large answers and
// files written straight as text use it.
void append_json_string(std::string& out, std::string_view text);

// Short description of a JSON value's type for "invalid type" messages,
// e.g. "integer `5`", "string \"a\"", "null", "map", "sequence".
std::string describe_json_value(const nlohmann::json& value);
std::string describe_json_value(const Json& value);

}  // namespace zudoze
