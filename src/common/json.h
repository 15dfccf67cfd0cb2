// JSON reading and writing shared by every native service.
#pragma once

#include <concepts>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A record lists its fields once, in a template over the writer, and is
// written either into a library value (JsonFields, the `to_json` form) or
// straight as text (JsonTextFields, for answers large enough that building
// the value first would cost). Both give the same JSON text.
class JsonFields {
 public:
  explicit JsonFields(Json& j) : j_(j) { j_ = Json::object(); }
  template <class T>
  void field(const char* key, const T& value) {
    j_[key] = value;
  }
  // A list whose items are records of their own, each written by
  // `write(fields, item)`.
  template <class T, class Write>
  void records(const char* key, const std::vector<T>& items, Write write) {
    Json list = Json::array();
    for (const auto& item : items) {
      Json one;
      JsonFields fields(one);
      write(fields, item);
      list.push_back(std::move(one));
    }
    j_[key] = std::move(list);
  }

 private:
  Json& j_;
};

class JsonTextFields {
 public:
  // Opens the object; `close` ends it.
  explicit JsonTextFields(std::string& out) : out_(out) { out_.push_back('{'); }
  void close() { out_.push_back('}'); }

  void field(std::string_view key, std::string_view value) {
    name(key);
    append_json_string(out_, value);
  }
  void field(std::string_view key, const std::string& value) { field(key, std::string_view(value)); }
  void field(std::string_view key, const char* value) { field(key, std::string_view(value)); }
  void field(std::string_view key, bool value) {
    name(key);
    out_.append(value ? "true" : "false");
  }
  template <std::integral T>
  requires(!std::same_as<T, bool>) void field(std::string_view key, T value) {
    name(key);
    out_.append(std::to_string(value));
  }
  void field(std::string_view key, const std::vector<std::string>& values) {
    name(key);
    out_.push_back('[');
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) out_.push_back(',');
      append_json_string(out_, values[i]);
    }
    out_.push_back(']');
  }
  template <class T, class Write>
  void records(std::string_view key, const std::vector<T>& items, Write write) {
    name(key);
    out_.push_back('[');
    for (size_t i = 0; i < items.size(); ++i) {
      if (i) out_.push_back(',');
      JsonTextFields fields(out_);
      write(fields, items[i]);
      fields.close();
    }
    out_.push_back(']');
  }

 private:
  void name(std::string_view key) {
    if (!first_) out_.push_back(',');
    first_ = false;
    append_json_string(out_, key);
    out_.push_back(':');
  }
  std::string& out_;
  bool first_ = true;
};

// Short description of a JSON value's type for "invalid type" messages,
// e.g. "integer `5`", "string \"a\"", "null", "map", "sequence".
std::string describe_json_value(const nlohmann::json& value);
std::string describe_json_value(const Json& value);

}  // namespace zudoze
