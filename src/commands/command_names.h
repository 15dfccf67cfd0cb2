// The program's command names and where each runs. Matching is exact, byte
// for byte, and allocates nothing: names are bucketed by length first.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zudoze::commands {

// This header only stores the value beside the name; the lookup below does not depend on it.
enum class RunsOn { Main, Task, Pool };

// The view points at a string literal, which lives as long as the program, so a row owns nothing.
struct CommandName {
  std::string_view name;
  RunsOn runs_on;
};

// A row's position is the number find_command returns, so inserting or moving a row changes the
// numbers after it. The size is written by hand: a row too many does not compile, while a row too
// few leaves an entry with an empty name, which the length test never lets match.
inline constexpr std::array<CommandName, 80> kCommands{{
    // Start-up hand-off and platform
    {"open_initial_file", RunsOn::Main},
    {"take_pending_open", RunsOn::Main},
    {"take_pending_capture", RunsOn::Main},
    {"filter_supported_paths", RunsOn::Main},
    {"app_platform", RunsOn::Main},
    // Files and folders
    {"read_text_file", RunsOn::Main},
    {"write_text_file", RunsOn::Main},
    {"file_stat", RunsOn::Main},
    {"path_is_dir", RunsOn::Main},
    {"file_create", RunsOn::Main},
    {"file_rename", RunsOn::Main},
    {"file_delete", RunsOn::Main},
    {"folder_create", RunsOn::Main},
    {"vault_list_files", RunsOn::Main},
    {"copy_file_into", RunsOn::Main},
    {"save_image_bytes", RunsOn::Main},
    {"write_binary_file", RunsOn::Main},
    {"save_downloaded_file", RunsOn::Main},
    // Session
    {"load_session", RunsOn::Main},
    {"save_session", RunsOn::Main},
    // System, viewers and export
    {"open_external", RunsOn::Main},
    {"open_html_in_browser", RunsOn::Main},
    {"reveal_in_explorer", RunsOn::Main},
    {"read_clipboard_html", RunsOn::Main},
    {"device_default_name", RunsOn::Main},
    {"list_system_fonts", RunsOn::Pool},
    {"ocr_provider", RunsOn::Main},
    {"ocr_image", RunsOn::Main},
    {"export_pdf_native", RunsOn::Task},
    {"print_native", RunsOn::Task},
    // Knowledge Base
    {"kb_list", RunsOn::Main},
    {"kb_search", RunsOn::Main},
    {"kb_create", RunsOn::Main},
    // Mobile workspace and its trash
    {"mobile_roots", RunsOn::Main},
    {"mobile_list_dir", RunsOn::Main},
    {"mobile_trash", RunsOn::Main},
    {"mobile_list_trash", RunsOn::Main},
    {"mobile_restore_trash", RunsOn::Main},
    {"mobile_delete_trash", RunsOn::Main},
    {"mobile_empty_trash", RunsOn::Main},
    // External vaults
    {"ext_vault_pick", RunsOn::Task},
    {"ext_vault_forget", RunsOn::Task},
    {"ext_vault_list", RunsOn::Task},
    {"ext_vault_read", RunsOn::Task},
    {"ext_vault_read_bytes", RunsOn::Task},
    {"ext_vault_write", RunsOn::Task},
    {"ext_vault_create", RunsOn::Task},
    {"ext_vault_mkdir", RunsOn::Task},
    {"ext_vault_rename", RunsOn::Task},
    {"ext_vault_trash", RunsOn::Task},
    {"ext_vault_list_trash", RunsOn::Task},
    {"ext_vault_restore_trash", RunsOn::Task},
    {"ext_vault_delete_trash", RunsOn::Task},
    {"ext_vault_empty_trash", RunsOn::Task},
    // Share-sheet export
    {"mobile_export_render_pdf", RunsOn::Task},
    {"mobile_export_write_file", RunsOn::Task},
    {"mobile_export_share", RunsOn::Task},
    // Backups
    {"kb_backup_zip", RunsOn::Main},
    {"kb_list_backups", RunsOn::Main},
    {"kb_restore_zip", RunsOn::Main},
    {"write_rotating_backup", RunsOn::Main},
    {"list_backup_files", RunsOn::Main},
    {"backup_write", RunsOn::Pool},
    {"backup_read", RunsOn::Pool},
    {"backup_restore_kb", RunsOn::Pool},
    {"backup_encrypt", RunsOn::Pool},
    {"backup_decrypt", RunsOn::Pool},
    {"backup_passphrase", RunsOn::Main},
    {"autobackup_secret_get", RunsOn::Main},
    {"autobackup_secret_set", RunsOn::Main},
    // Google account
    {"google_configured", RunsOn::Main},
    {"google_status", RunsOn::Main},
    {"google_connect", RunsOn::Main},
    {"google_disconnect", RunsOn::Main},
    {"google_ios_connect", RunsOn::Main},
    {"google_ios_complete", RunsOn::Main},
    // Synchronisation
    {"sync_folders", RunsOn::Main},
    {"drive_sync", RunsOn::Main},
    {"read_sync_diag", RunsOn::Main},
    {"clear_sync_diag", RunsOn::Main},
}};

inline constexpr size_t kCommandCount = kCommands.size();
// Both limits come from the table: `kb_list` has 7 characters and `mobile_export_render_pdf` has
// 24. They must be adjusted along with it, since a name outside them still compiles but is never
// found.
inline constexpr size_t kMinNameLength = 7;
inline constexpr size_t kMaxNameLength = 24;

namespace detail {

// Indices of kCommands ordered by name length, with the start of each
// length's bucket.
struct LengthIndex {
  // Row numbers run to 79 and bucket starts to 80, so one byte is enough; it stops being enough
  // once the table outgrows 255 rows.
  std::array<unsigned char, kCommandCount> order{};
  // There is one entry for each length from 0 to 24 and one more, so that the end of bucket 24 can
  // be read as start[25].
  std::array<unsigned char, kMaxNameLength + 2> start{};
};

// Goes through the lengths in rising order and appends the rows of each, keeping table order
// within a bucket. `kb_list` is the only name of 7 characters and none has 8, so start[7] is 0 and
// start[8] and start[9] are both 1: a 7-byte name is compared once, an 8-byte name not at all.
constexpr LengthIndex build_length_index() {
  LengthIndex idx{};
  size_t pos = 0;
  // The loop runs one past the longest name so that the last start is set to 80, the end of the
  // final bucket.
  for (size_t len = 0; len <= kMaxNameLength + 1; ++len) {
    idx.start[len] = static_cast<unsigned char>(pos);
    for (size_t i = 0; i < kCommandCount; ++i)
      if (kCommands[i].name.size() == len) idx.order[pos++] = static_cast<unsigned char>(i);
  }
  return idx;
}

// Being constexpr, the index is built by the compiler, so it is ready before any start-up code
// runs, and a write past its arrays would stop the build.
inline constexpr LengthIndex kLengthIndex = build_length_index();

}  // namespace detail

// Index into kCommands, or -1 when `name` is not a command of this program.
inline int find_command(std::string_view name) {
  const size_t len = name.size();
  // This has to come before the index is touched: a name of 25 or more bytes would read past the
  // end of `start`.
  if (len < kMinNameLength || len > kMaxNameLength) return -1;
  const auto& idx = detail::kLengthIndex;
  for (size_t k = idx.start[len]; k < idx.start[len + 1]; ++k) {
    const auto& c = kCommands[idx.order[k]];
    // Every name in the bucket has exactly `len` bytes, so comparing that many is full equality
    // and no terminator is needed. The result is the row number held in `order`, not the position
    // `k` within it.
    if (std::memcmp(c.name.data(), name.data(), len) == 0) return idx.order[k];
  }
  return -1;
}

}  // namespace zudoze::commands
