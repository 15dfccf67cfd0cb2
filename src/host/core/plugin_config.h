// The app's built-in configuration: the JSON files of config/ (app identity,
// plugin settings, the permission catalogue and the page's capability),
// compiled into the program so nothing is read from disk at run time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"

namespace zudoze::host {

struct EmbeddedFile {
  std::string_view name;  // relative to config/, e.g. "permissions/fs.json"
  std::string_view text;
};

// Every embedded file, sorted by name (generated at build time).
const std::vector<EmbeddedFile>& embedded_config_files();

// One embedded file parsed; throws std::runtime_error when it is missing or
// unreadable, which only a broken build can cause.
Json embedded_config_json(std::string_view name);

// The product identity and the plugin settings ("app.json").
struct AppInfo {
  std::string product_name;
  std::string version;
  std::string identifier;
  Json plugins;  // plugin key -> settings
};
const AppInfo& app_info();

}  // namespace zudoze::host
