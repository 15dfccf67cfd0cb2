// The base map: what both sides agreed on after the last run, one file per
// pair of folders, written compactly and read back strictly.
#include <charconv>

#include "common/fs.h"
#include "common/json.h"
#include "sync/base_map.h"
#include "sync/strict_json.h"
#include "sync/sync_store.h"

namespace zudoze::sync {

namespace {

// Reads the form serialize_base_map writes, without building a JSON tree:
// paths strictly ascending (so none can repeat), strings without escapes or
// control characters, mtimeMs as plain decimal digits that fit. Anything
// else gives none, and the strict JSON reader alone decides what the text
// means, so both readers always agree.
std::optional<BaseMap> read_written_base_map(std::string_view t) {
  size_t i = 0;
  // Moves i past lit only on a full match, so after a failed take the caller can try another
  // literal at the same place.
  auto take = [&](std::string_view lit) {
    if (t.substr(i, lit.size()) != lit) return false;
    i += lit.size();
    return true;
  };
  auto string = [&](std::string_view& out) {
    if (i >= t.size() || t[i] != '"') return false;
    const size_t start = ++i;
    for (; i < t.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (c == '"') {
        out = t.substr(start, i - start);
        ++i;
        return true;
      }
      // An escape would need decoding, and this reader only hands out views into t, so such text
      // is left to the JSON reader.
      if (c == '\\' || c < 0x20) return false;
    }
    return false;
  };
  auto number = [&](uint64_t& out) {
    const size_t start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const size_t len = i - start;
    // JSON allows no leading zero: 0 passes, 007 does not. A value past 64 bits, such as
    // 18446744073709551616, makes from_chars report an error instead of wrapping.
    if (len == 0 || (len > 1 && t[start] == '0')) return false;
    auto [end, ec] = std::from_chars(t.data() + start, t.data() + i, out);
    return ec == std::errc() && end == t.data() + i;
  };
  BaseMap out;
  if (!take("{")) return std::nullopt;
  if (take("}")) return i == t.size() ? std::optional<BaseMap>(std::move(out)) : std::nullopt;
  std::string_view prev;
  while (true) {
    std::string_view path, hash;
    uint64_t mtime = 0;
    if (!string(path) || !take(":{\"hash\":") || !string(hash) || !take(",\"mtimeMs\":") || !number(mtime) ||
        !take("}"))
      return std::nullopt;
    // prev is a view into t, so it stays valid while out grows. The order test also makes the end
    // the right hint for each insertion.
    if (!out.empty() && !(prev < path)) return std::nullopt;
    out.emplace_hint(out.end(), std::string(path), BaseEntry{std::string(hash), mtime});
    prev = path;
    // A comma commits to another entry: in {...,} the next pass finds no opening quote and gives
    // none.
    if (take(",")) continue;
    if (take("}") && i == t.size()) return out;
    return std::nullopt;
  }
}

}  // namespace

// The zero byte keeps the two parts apart: without it, ab with c and a with bc would give the same
// name. After a change to this recipe, load_base_map finds no file under the new name and gives an
// empty map.
std::string base_map_file_name(std::string_view local_root, std::string_view remote_id) {
  std::string key(local_root);
  key.push_back('\0');
  key.append(remote_id);
  return "base-" + md5_hex(key).substr(0, 16) + ".json";
}

Result<BaseMap> parse_base_map(std::string_view text) {
  // The quick reader lets bytes from 0x20 up pass unexamined, so the encoding has to be checked
  // before it runs.
  if (!is_valid_utf8(text)) return err("base map is not UTF-8");
  if (auto written = read_written_base_map(text)) return std::move(*written);
  return parse_base_map_json(text);
}

Result<BaseMap> parse_base_map_json(std::string_view text) {
  if (!is_valid_utf8(text)) return err("base map is not UTF-8");
  auto parsed = parse_strict_fast(text);
  if (!parsed.ok()) return err(parsed.error());
  const nlohmann::json& j = parsed.value();
  if (!j.is_object()) return err("base map is not an object");
  BaseMap out;
  for (auto it = j.begin(); it != j.end(); ++it) {
    const nlohmann::json& v = it.value();
    if (!v.is_object()) return err("base entry is not an object");
    auto h = v.find("hash");
    auto m = v.find("mtimeMs");
    // A negative or fractional mtimeMs is refused, and one bad entry fails the whole map rather
    // than being dropped.
    if (h == v.end() || !h->is_string() || m == v.end() || !m->is_number_unsigned())
      return err("base entry needs hash and mtimeMs");
    out[it.key()] = BaseEntry{h->get<std::string>(), m->get<uint64_t>()};
  }
  return out;
}

std::string serialize_base_map(const BaseMap& base) {
  std::string out = "{";
  out.reserve(base.size() * 96);
  // The largest uint64_t has 20 digits, so to_chars has room here.
  char digits[24];
  for (auto& [path, e] : base) {
    if (out.size() > 1) out += ',';
    append_json_string(out, path);
    out += ":{\"hash\":";
    append_json_string(out, e.hash);
    out += ",\"mtimeMs\":";
    out.append(digits, std::to_chars(digits, digits + sizeof digits, e.mtimeMs).ptr);
    out += '}';
  }
  out += '}';
  return out;
}

BaseMap load_base_map(const std::filesystem::path& file) {
  auto text = read_file(file);
  if (!text.ok()) return {};
  auto map = parse_base_map(text.value());
  if (!map.ok()) return {};
  return std::move(map).value();
}

Status save_base_map(const std::filesystem::path& file, const BaseMap& base) {
  std::string text;
  // The file has not been touched yet if building the text throws, so the old map stays as it was.
  try {
    text = serialize_base_map(base);
  } catch (const std::exception& e) {
    return err(e.what());
  }
  return write_file_atomic(file, text);
}

}  // namespace zudoze::sync
