#include "sync/strict_json.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/json.h"

namespace zudoze::sync {

namespace {

// JSON reading that refuses a key repeated in one object. The engine's files
// hold tens of thousands of entries, so this builds a std::map-backed value
// (the shared ordered reader inserts in linear time per key).
class StrictSax : public nlohmann::detail::json_sax_dom_parser<nlohmann::json> {
 public:
  using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;
  explicit StrictSax(nlohmann::json& out) : Base(out, false) {}
  // A shared folder's file is anyone's: nesting past what the engine writes
  // is refused before a value deep enough to overflow a copy is built.
  bool start_object(std::size_t n) {
    if (keys_.size() + arrays_ >= kMaxJsonDepth) return false;
    keys_.emplace_back();
    return Base::start_object(n);
  }
  bool end_object() {
    keys_.pop_back();
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    if (keys_.size() + arrays_ >= kMaxJsonDepth) return false;
    ++arrays_;
    return Base::start_array(n);
  }
  bool end_array() {
    --arrays_;
    return Base::end_array();
  }
  bool key(string_t& k) {
    if (!keys_.back().insert(k).second) {
      repeated = k;
      return false;
    }
    return Base::key(k);
  }
  std::optional<std::string> repeated;

 private:
  std::vector<std::set<std::string>> keys_;
  size_t arrays_ = 0;
};

}  // namespace

Result<nlohmann::json> parse_strict_fast(std::string_view text) {
  nlohmann::json out;
  StrictSax sax(out);
  bool ok = false;
  try {
    ok = nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return err(e.what());
  }
  if (sax.repeated) return err("repeated key " + *sax.repeated);
  if (!ok || sax.is_errored()) return err("not valid JSON");
  return out;
}

}  // namespace zudoze::sync
