// Tombstones: the notes that sync runs deleted, kept on the shared side so
// that devices without a base map delete them too.
#include "common/fs.h"
#include "common/json.h"
#include "sync/tombstones.h"
#include "sync/strict_json.h"

namespace zudoze::sync {

// Reading stops at the first bad element, so a caller gets the complete map or an error, never
// part of the list.
Result<TombstoneMap> parse_tombstones(std::string_view text) {
  if (!is_valid_utf8(text)) return err("tombstones are not UTF-8");
  auto parsed = parse_strict_fast(text);
  if (!parsed.ok()) return err(parsed.error());
  const nlohmann::json& j = parsed.value();
  if (!j.is_array()) return err("tombstones are not an array");
  TombstoneMap out;
  for (const nlohmann::json& v : j) {
    if (!v.is_object()) return err("tombstone is not an object");
    auto p = v.find("path"), h = v.find("hash"), d = v.find("device"), t = v.find("ts");
    // Types are checked before the get calls below, which would throw on a mismatch. A ts of -1 or
    // 1.5 is refused, since neither is an unsigned integer.
    if (p == v.end() || !p->is_string() || h == v.end() || !h->is_string() || d == v.end() || !d->is_string() ||
        t == v.end() || !t->is_number_unsigned())
      return err("tombstone needs path, hash, device and ts");
    Tombstone ts{p->get<std::string>(), h->get<std::string>(), d->get<std::string>(), t->get<uint64_t>()};
    std::string key = ts.path;
    out[key] = std::move(ts);
  }
  return out;
}

std::string serialize_tombstones(const TombstoneMap& map) {
  Json j = Json::array();
  // The map's key order becomes the array order, so equal maps give equal text.
  for (auto& [_, t] : map) {
    Json o = Json::object();
    o["path"] = t.path;
    o["hash"] = t.hash;
    o["ts"] = t.ts;
    o["device"] = t.device;
    j.push_back(std::move(o));
  }
  return dump_json(j);
}

void prune_tombstones(TombstoneMap& map, uint64_t now_ms) {
  constexpr uint64_t kMaxAge = 5184000000ULL;
  for (auto it = map.begin(); it != map.end();) {
    // A ts ahead of now_ms, from a device whose clock runs fast, counts as age 0: with now 1000
    // and ts 4000 the unsigned subtraction would wrap to a huge age and drop a fresh tombstone.
    uint64_t age = now_ms > it->second.ts ? now_ms - it->second.ts : 0;
    it = age >= kMaxAge ? map.erase(it) : std::next(it);
  }
}

}  // namespace zudoze::sync
