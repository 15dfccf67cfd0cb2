// The "iosexport" plugin: a note written or rendered to a file and handed to
// the system's share sheet. This platform has no share sheet: the plugin keeps
// the application handle and every operation fails with kIosexportUnavailable.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace zudoze::plugins {

inline constexpr std::string_view kIosexportPluginName = "iosexport";
inline constexpr std::string_view kIosexportUnavailable = "Share-sheet export is only available on iOS/iPadOS.";

class Iosexport {
 public:
  // The plugin's setup step: the state holds the application handle.
  static Iosexport setup(platform::AppHandle& app) { return Iosexport(&app); }

  // Each answers the path of the file it made.
  Result<std::string> render_pdf(std::string html, std::string file_name);
  Result<std::string> write_file(std::string base64, std::string file_name);
  Status share(std::string path);

 private:
  explicit Iosexport(platform::AppHandle* app) : app_(app) {}
  [[maybe_unused]] platform::AppHandle* app_;  // read by the mobile builds only
};

}  // namespace zudoze::plugins
