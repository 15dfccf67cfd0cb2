// What a killed run must not leave behind: a small journal in the app's data
// folder that names every file the app is writing beside the user's files
// (temporary files, partial exports and archives) and keeps the old text of a
// file rewritten in place, so the next start can put both right.
#pragma once

#include <filesystem>
#include <string_view>

#include "result.h"

namespace zudoze {

namespace fs = std::filesystem;

// The folder the journal lives in (the app sets it once at start, inside its
// data folder). Without one, nothing is remembered, and a file whose folder
// refuses new entries is not rewritten in place.
void set_write_journal_dir(fs::path dir);
fs::path write_journal_dir();

// Remembers `file` while it exists only as work in progress; forgets it when
// it goes out of scope or on release(). Only names the app makes are
// accepted: a hidden ".zudoze-" name, or one ending in ".part".
class InFlightFile {
 public:
  InFlightFile() = default;
  explicit InFlightFile(const fs::path& file);
  InFlightFile(const InFlightFile&) = delete;
  InFlightFile& operator=(const InFlightFile&) = delete;
  ~InFlightFile() { release(); }
  void release();

 private:
  fs::path entry_;
};

// True for a name the app gives its own work files beside the user's files.
bool is_app_work_file_name(std::string_view name);

// Rewrites the existing file `path` (open for reading and writing as `fd`)
// with `data` where no temporary file can be made beside it. The old text
// is first kept, flushed, in the journal; space for the new one is reserved
// before the first byte changes; on any failure the old text is put back.
Status rewrite_in_place_journaled(const fs::path& path, int fd, std::string_view data);

struct JournalRecovery {
  int restored = 0;  // files given back their old text
  int removed = 0;   // work files removed
};
// Puts right what runs that died left: removes their work files and gives
// back the old text of a rewrite in place that did not finish. Entries of
// runs still alive are left alone.
JournalRecovery recover_write_journal();

// Tests only: called at each step of a rewrite in place ("kept", "reserved",
// "written"), so a test can stop the process there.
void set_rewrite_step_hook(void (*hook)(std::string_view step));

}  // namespace zudoze
