// The page's session (open tabs with their unsaved text, opened folders,
// recent files), kept as opaque text in "session.json" of the
// application-data folder so that unsaved notes survive a restart.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace zudoze::workspace {

inline constexpr const char* kSessionFileName = "session.json";

// `data_dir` is the application's data folder as the host resolved it (a
// development build's folder already carries ".dev"). Creates the folder.
Result<std::filesystem::path> session_file_path(const std::filesystem::path& data_dir);

// The stored text, or none when no session file exists.
Result<std::optional<std::string>> load_session(const std::filesystem::path& data_dir);
// Replaces the stored text through a temporary file and a rename, so a crash
// or a full disk never leaves a shortened session behind.
Status save_session(const std::filesystem::path& data_dir, std::string_view payload);

}  // namespace zudoze::workspace
