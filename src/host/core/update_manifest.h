// The update server's manifest, read as what it is: text from a server.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zudoze::host {

struct UpdateOffer {
  std::string version, notes, date, url, signature;
  long long size = -1;  // as the manifest declares it; -1 when it does not
};

// Reads a manifest the update server sent: nothing when it offers no version
// above `running`; an error when it cannot be read or names no package for
// this machine (an AppImage's or a .deb's entry, else the plain one).
Result<std::optional<UpdateOffer>> read_update_manifest(std::string_view text, const std::string& running,
                                                        bool appimage);

// Whether version `offered` ("1.2.3", a leading "v" dropped by the caller) is
// above `running`.
bool update_version_newer(const std::string& offered, const std::string& running);

}  // namespace zudoze::host
