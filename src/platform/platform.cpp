/*
 * Looks up native settings, the host name and the data folder. Each lookup ends in a fallback
 * value, so callers get no error to handle.
 */
#include "platform.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>

#include "common/fs.h"

namespace zudoze::platform {

std::string NativeSettings::get(const std::string& key, const std::string& fallback) const {
  // "sync.base-url" is looked up as ZUDOZE_SYNC_BASE_URL; an empty variable counts as unset.
  std::string env = "ZUDOZE_";
  for (char c : key)
    env += (c == '.' || c == '-') ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (const char* v = std::getenv(env.c_str()); v && *v) return v;
  auto it = values_.find(key);
  return it == values_.end() ? fallback : it->second;
}

NativeSettings NativeSettings::load(const fs::path& data_dir) {
  NativeSettings s;
  auto text = read_file(data_dir / "native-settings.json");
  // A missing or malformed file yields empty settings, and values that are not strings are
  // skipped.
  if (!text) return s;
  auto json = parse_json_strict(*text);
  if (!json || !json->is_object()) return s;
  for (auto& [k, v] : json->items())
    if (v.is_string()) s.values_[k] = v.get<std::string>();
  return s;
}

std::string host_name() {
  char buf[256] = {0};
  // The last byte stays zero, so a truncated name is still terminated.
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "localhost";
  return buf;
}

fs::path default_data_dir(bool dev_build) {
  fs::path base;
  // A relative XDG_DATA_HOME is ignored.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    base = x;
  } else if (const char* h = std::getenv("HOME"); h && *h) {
    base = fs::path(h) / ".local" / "share";
  } else {
    base = "/tmp";
  }
  return base / (dev_build ? "com.diridedovu.zudoze.dev" : "com.diridedovu.zudoze");
}

}  // namespace zudoze::platform
