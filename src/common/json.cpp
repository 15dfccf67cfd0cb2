/*
 * Reading goes through a SAX handler that builds the value itself, so it can stop at a repeated
 * key or at too much depth; a callback that returns false ends the parse and leaves its reason in
 * the handler. Writing uses the library's dump, except for append_json_string, which escapes by
 * hand for speed. Its output must stay identical to dump_json's, so a change to the escaping or
 * replacement in one has to be matched in the other.
 */
#include "json.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "fs.h"

namespace zudoze {
namespace {

// SAX reader that builds the value and refuses a key repeated in one object.
class StrictSax : public nlohmann::json_sax<Json> {
 public:
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  Json root;
  std::string error;

  bool null() override { return put(Json(nullptr)); }
  bool boolean(bool v) override { return put(Json(v)); }
  bool number_integer(number_integer_t v) override { return put(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return put(Json(v)); }
  bool string(string_t& v) override { return put(Json(std::move(v))); }
  bool binary(binary_t& v) override { return put(Json::binary(std::move(v))); }
  bool start_object(std::size_t) override {
    // The depth is checked before the value is placed, so nothing is added beyond the limit.
    if (!deeper()) return false;
    if (!put(Json::object())) return false;
    // Only objects push a key set, so the last set belongs to the innermost open object even when
    // arrays lie between.
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& k) override {
    // Without this set the later value would silently overwrite the earlier one, since put assigns
    // through operator[].
    if (!keys_.back().insert(k).second) {
      error = "duplicate field `" + k + "`";
      return false;
    }
    // One pending key is enough: put uses it for the value that follows before a nested object can
    // replace it.
    pending_key_ = k;
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    keys_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return deeper() && put(Json::array()); }
  bool end_array() override {
    stack_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    error = ex.what();
    return false;
  }

 private:
  // The reader itself keeps no stack, but copying, comparing or printing the
  // value recurses once per level: a deep enough value ends the process.
  bool deeper() {
    // The stack holds the containers already open, so the 128th level passes with 127 open and the
    // 129th is refused.
    if (stack_.size() < kMaxJsonDepth) return true;
    error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }

  // Stores a value in the innermost open container, or as the root when none is open. A container
  // then becomes the innermost one itself, until its end callback pops it.
  bool put(Json v) {
    const bool container = v.is_object() || v.is_array();
    Json* slot;
    if (stack_.empty()) {
      root = std::move(v);
      slot = &root;
    } else if (stack_.back()->is_array()) {
      stack_.back()->push_back(std::move(v));
      slot = &stack_.back()->back();
    } else {
      slot = &(*stack_.back())[pending_key_];
      *slot = std::move(v);
    }
    if (container) stack_.push_back(slot);
    return true;
  }

  // The path from the root to the innermost open container. Adding an element may move its
  // siblings in memory, but only the innermost container grows and none of its children is open
  // then, so the pointers stay good.
  std::vector<Json*> stack_;
  std::vector<std::set<std::string>> keys_;
  std::string pending_key_;
};

// A template because the sorted and the ordered JSON value are different types that share one set
// of type tags.
template <class J>
std::string describe(const J& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (v.template get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case nlohmann::json::value_t::string:
      return "string " + v.dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "bytes";
  }
}

}  // namespace

Result<Json> parse_json_strict(std::string_view text) {
  StrictSax sax;
  bool ok = false;
  try {
    // The last argument makes the reader refuse text left over after the value, such as "{} x".
    ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::json::input_format_t::json, true);
  } catch (const std::exception& ex) {
    return err(ex.what());
  }
  if (!ok) return err(sax.error.empty() ? std::string("invalid JSON") : sax.error);
  return std::move(sax.root);
}

std::string dump_json(const Json& value) {
  // An indent of -1 gives one line without spaces. The replace handler writes U+FFFD for invalid
  // UTF-8, where the default would throw.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string describe_json_value(const nlohmann::json& value) { return describe(value); }
std::string describe_json_value(const Json& value) { return describe(value); }

void append_json_string(std::string& out, std::string_view text) {
  // Names and notes from elsewhere may hold bytes that are not UTF-8: those
  // texts take the library's own replacement, never a raw byte in the answer.
  if (!is_valid_utf8(text)) {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the bytes not copied yet; plain stretches are appended whole. For a"b the quote at 1
  // flushes "a" and sets run to 2, and the append after the loop adds "b".
  size_t run = 0;
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while none is a control character, '"' or
    // '\\', then straight to the first that is.
    while (i + 16 <= n) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      // SSE2 has no unsigned less-than for bytes. The larger of a byte and 0x1F equals 0x1F only
      // when the byte is at most 0x1F, so UTF-8 bytes from 0x80 up do not count as control
      // characters.
      const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
      const __m128i quote = _mm_cmpeq_epi8(v, _mm_set1_epi8('"'));
      const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
      const unsigned mask =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
      if (mask) {
        // The lowest set bit is the first byte that matched: a mask of binary 1000 moves i on by
        // 3.
        i += static_cast<size_t>(__builtin_ctz(mask));
        break;
      }
      i += 16;
    }
#endif
    // Eight bytes at a time while none is a control character, '"' or '\\'.
    while (i + 8 <= n) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
      // XOR turns the byte looked for into zero, so one zero-byte test serves both characters.
      const uint64_t quote = w ^ (ones * '"'), backslash = w ^ (ones * '\\');
      // Subtracting sets a byte's high bit when it was below the limit: 0x0A - 0x20 gives 0xEA,
      // while 0x41 - 0x20 gives 0x21. A borrow can also flag the byte above a real hit, so the
      // result only says that the word needs a look, and the code below judges byte by byte.
      const uint64_t special = ((w - ones * 0x20) & ~w) | ((quote - ones) & ~quote) | ((backslash - ones) & ~backslash);
      if (special & highs) break;
      i += 8;
    }
    if (i >= n) break;
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\b':
        out.append("\\b");
        break;
      case '\f':
        out.append("\\f");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

}  // namespace zudoze
