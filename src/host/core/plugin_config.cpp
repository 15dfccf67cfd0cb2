/*
 * Finds embedded configuration files by exact name and parses them anew on each call, throwing
 * when one is absent or malformed; the app's identity is built from one of them and then shared.
 */
#include "host/core/plugin_config.h"

#include <stdexcept>

namespace zudoze::host {

Json embedded_config_json(std::string_view name) {
  for (const auto& f : embedded_config_files()) {
    if (f.name != name) continue;
    auto parsed = parse_json_strict(f.text);
    if (!parsed) throw std::runtime_error("config/" + std::string(name) + ": " + parsed.error());
    return std::move(parsed).value();
  }
  throw std::runtime_error("config/" + std::string(name) + " is not embedded");
}

const AppInfo& app_info() {
  // Built once, on first use; an exception here leaves it unset, so the next call tries again.
  static const AppInfo info = [] {
    Json j = embedded_config_json("app.json");
    AppInfo a;
    a.product_name = j.at("productName").get<std::string>();
    a.version = ZUDOZE_VERSION;
    a.identifier = j.at("identifier").get<std::string>();
    a.plugins = j.at("plugins");
    return a;
  }();
  return info;
}

}  // namespace zudoze::host
