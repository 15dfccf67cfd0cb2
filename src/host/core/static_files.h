// Serving the built page: content types and the bridge's script injection.
#pragma once

#include <string>
#include <string_view>

namespace zudoze::host {

// Content type by file extension ("application/octet-stream" if unknown).
std::string mime_type_for(std::string_view path);

// The page served by the test bridge carries the bridge's token, so that its
// host module talks to the bridge (the token never appears in a URL).
std::string inject_bridge_script(const std::string& index_html, const std::string& token);

}  // namespace zudoze::host
