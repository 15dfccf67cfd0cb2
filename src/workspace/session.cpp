/*
 * Stores and loads one text file in the application's data folder. Both directions go through
 * session_file_path, so even a load creates the folder when it is missing.
 */
#include "workspace/session.h"

#include <sys/stat.h>

#include "common/fs.h"

namespace zudoze::workspace {

Result<std::filesystem::path> session_file_path(const std::filesystem::path& data_dir) {
  if (data_dir.empty()) return err("app data dir is not known");
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) return err(os_error_text(ec));
  return data_dir / kSessionFileName;
}

Result<std::optional<std::string>> load_session(const std::filesystem::path& data_dir) {
  auto path = session_file_path(data_dir);
  if (!path) return std::move(path).take_error();
  struct stat st {};
  // Whatever makes stat fail counts as "no session yet". Once the file is found, a failed read or
  // invalid UTF-8 is an error, so callers can tell the two apart.
  if (::stat(path->c_str(), &st) != 0) return std::optional<std::string>();
  auto text = read_file(*path);
  if (!text) return std::move(text).take_error();
  if (!is_valid_utf8(*text)) return err("stream did not contain valid UTF-8");
  return std::optional<std::string>(std::move(*text));
}

Status save_session(const std::filesystem::path& data_dir, std::string_view payload) {
  auto path = session_file_path(data_dir);
  if (!path) return std::move(path).take_error();
  return write_file_atomic(*path, payload);
}

}  // namespace zudoze::workspace
