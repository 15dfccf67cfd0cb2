// The file-type policy: which files the editor opens as text. The start-up
// hand-off, the folder tree and the mobile listing all ask the same question.
#pragma once

#include <string>
#include <string_view>

namespace zudoze {

// False for the 79 binary kinds the editor never opens as text (pictures,
// audio, video, archives, executables, office documents, fonts, databases).
bool is_supported_path(std::string_view path);

// The extension of the path's last component, lower case ("EML" -> "eml"),
// or empty when it has none.
std::string lower_extension(std::string_view path);

}  // namespace zudoze
