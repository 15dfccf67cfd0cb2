// ZIP archives of backups: a streaming writer over a file this program
// opened itself (no link followed, no stray temporary file beside it), entry
// times in UTC, the folder walk, and checked extraction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fs.h"
#include "common/result.h"

struct zip;

namespace zudoze::backup {

// The components of an archive entry name as a path relative to the folder it
// is extracted into; "/" and "\" both separate. None when the name holds a
// NUL, is absolute (a root, a drive such as "C:", a network prefix), or its
// ".." components would climb above the top. "." and empty components drop
// out and ".." is resolved, so the result never contains ".." at all.
std::optional<std::vector<std::string>> safe_entry_components(std::string_view name);

// Folder entries end with a separator.
bool is_folder_entry(std::string_view name);

class ZipWriter {
 public:
  // Creates (or truncates) `path`. `sync` flushes it to disk when finished.
  static Result<std::unique_ptr<ZipWriter>> create(const fs::path& path, bool sync);
  // Writes into `fd` (open for reading and writing), which it closes.
  static Result<std::unique_ptr<ZipWriter>> create_on(int fd);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  Status add_bytes(const std::string& entry, std::string data);
  // The file is read when the archive is finished.
  Status add_file(const std::string& entry, const fs::path& file);
  // Entries (name, file) whose files are read and deflated on `threads`
  // threads while the archive is finished, written in the given order. Call
  // at most once.
  Status add_deflated(const std::vector<std::pair<std::string, fs::path>>& entries, size_t threads);
  // Writes the entries and the central directory and closes the file.
  Status finish();

 private:
  ZipWriter() = default;
  Status configure(int64_t index);
  struct Sink;
  struct Deflating;
  std::unique_ptr<Sink> sink_;
  std::unique_ptr<Deflating> deflating_;
  ::zip* za_ = nullptr;
  uint16_t dos_time_ = 0, dos_date_ = 0;
  size_t entries_ = 0;
};

struct WalkedFile {
  fs::path full;
  std::string rel;  // "/" separators, valid UTF-8
};

// Walks `root` depth first: symbolic links are neither followed nor listed,
// hidden files are included, only regular files are taken (a pipe or device
// would hang the reader). Entries that cannot be read are passed over; a
// folder that cannot be listed fails the walk with the os error text.
Status collect_files_recursive(const fs::path& root, const fs::path& folder, std::vector<WalkedFile>& out);

// Opens an archive for reading. `not_zip` replaces the reader's text when the
// file opens but is no readable ZIP (empty: the reader's own text).
Result<::zip*> open_zip_for_reading(const fs::path& path, const std::string& not_zip);
void close_zip(::zip* za);
std::string zip_error_text(::zip* za);

// Extracts entry `index` into the file `name` inside the open folder
// `dir_fd` (created, or replaced once read in full; never through a link),
// checking the CRC.
Status extract_entry(::zip* za, uint64_t index, int dir_fd, const std::string& name);

// Opens the folder `components` below the open folder `root_fd`, creating
// what is missing and never following a link. Returns a new descriptor.
Result<int> open_subfolders(int root_fd, const std::vector<std::string>& components, size_t count);

}  // namespace zudoze::backup
