// The file commands behind the editor: reading and saving notes with their
// refusals, creating, renaming and recycling files and folders, and saving
// pasted images, copies and downloads under free names.
//
// Paths are the page's absolute paths; the fixed messages name them exactly
// as sent. Existence tests follow links: a broken link counts as missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/fs.h"
#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"

namespace zudoze::workspace {

// The answer of `file_stat`; both members are written as floating point.
struct FileStat {
  double mtime_ms = 0;
  double size = 0;
};
void to_json(Json& j, const FileStat& s);

Result<std::string> read_text_file(const std::string& path);
Status write_text_file(const std::string& path, std::string_view content);
Status write_binary_file(const std::string& path, std::string_view data_base64);
Status file_create(const std::string& path, std::string_view content);
Status file_rename(const std::string& from, const std::string& to);
Status file_delete(platform::Trash* trash, const std::string& path);
Status folder_create(const std::string& path);
bool path_is_dir(const std::string& path);
Result<std::optional<FileStat>> file_stat(const std::string& path);
// Copies `src` into `dest_dir` under a free name; the name chosen. With a
// `root` (a picture a note names), the file `src` leads to must lie inside
// it; it must be a regular file in any case.
Result<std::string> copy_file_into(const std::string& src, const std::string& dest_dir, const std::string& root = "");
Result<std::string> save_image_bytes(const std::string& dest_dir, std::string_view stem, std::string_view ext,
                                     std::string_view data_base64);
Status save_downloaded_file(const std::string& path, std::string_view data_base64);

// Keeps ASCII letters, digits, "_" and "-"; every other character becomes one
// "-"; leading and trailing "-" are removed; `fallback` when nothing is left.
std::string sanitize_file_stem(std::string_view text, std::string_view fallback);

// Stem and extension of a file name: the extension follows the last point
// unless that point is the name's first character ("a.tar.gz" -> "a.tar",
// "gz"; ".env" -> ".env", none; "a." -> "a", "").
struct NameParts {
  std::string stem;
  std::optional<std::string> ext;
};
NameParts split_name(std::string_view name);

// Creates the first free name in `dir`: `first`, then "{stem}-{n}.{ext}" (or
// "{stem}-{n}" without an extension) for n = `from`, `from` + 1, ... Each
// candidate is created exclusively, so a file that another writer made
// between the test and the creation (or a link, even a broken one) is never
// written through: its name is simply taken as used. The name chosen, with
// `out` open for writing on the new, empty file.
Result<std::string> create_free_name(const std::filesystem::path& dir, const std::string& first, const NameParts& parts,
                                     uint64_t from, int mode, UniqueFd& out);

// The last component of a path as the page wrote it; none for an empty path,
// a root, or a path ending in "..".
std::optional<std::string> last_component(std::string_view path);

// Extended attributes that mark a saved download as coming from the
// Internet, the counterpart of the Windows zone mark.
inline constexpr const char* kZoneMarkAttribute = "user.zudoze.zone-identifier";
inline constexpr std::string_view kZoneMarkValue = "[ZoneTransfer]\r\nZoneId=3\r\n";

}  // namespace zudoze::workspace
