// The "fsbookmark" plugin: folders picked on a mobile device, remembered by a
// bookmark identifier, whose files the editor reads, writes and trashes. On
// this platform there is no such folder: the plugin keeps the application
// handle and every operation fails with kFsbookmarkUnavailable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"
#include "workspace/mobile_trash.h"
#include "workspace/mobile_workspace.h"

namespace zudoze::plugins {

inline constexpr std::string_view kFsbookmarkPluginName = "fsbookmark";
inline constexpr std::string_view kFsbookmarkUnavailable = "External-folder vaults are only available on iOS/iPadOS.";

// A folder the user picked; what the page keeps among its settings.
struct PickedFolder {
  std::string bookmark_id;
  std::string name;
  std::string display_path;
};
void to_json(Json& j, const PickedFolder& f);

class Fsbookmark {
 public:
  // The plugin's setup step: the state holds the application handle.
  static Fsbookmark setup(platform::AppHandle& app) { return Fsbookmark(&app); }

  // No value: the user cancelled the choice.
  Result<std::optional<PickedFolder>> pick();
  Status forget(std::string bookmark_id);
  // Entries' paths are relative to the picked folder, "/"-separated.
  Result<std::vector<workspace::mobile::DirEntry>> list(std::string bookmark_id, std::string rel_dir);
  Result<std::string> read(std::string bookmark_id, std::string rel_path);
  // The file's bytes in standard base64.
  Result<std::string> read_bytes(std::string bookmark_id, std::string rel_path);
  Status write(std::string bookmark_id, std::string rel_path, std::string content);
  Status create(std::string bookmark_id, std::string rel_path, std::string content);
  Status mkdir(std::string bookmark_id, std::string rel_dir);
  Result<std::string> trash(std::string bookmark_id, std::string rel_path);
  Result<std::vector<workspace::mobile::TrashItem>> list_trash(std::string bookmark_id);
  Status restore_trash(std::string bookmark_id, std::string trashed_name);
  Status delete_trash(std::string bookmark_id, std::string trashed_name);
  Status rename(std::string bookmark_id, std::string from_rel, std::string to_rel);
  Status empty_trash(std::string bookmark_id);

 private:
  explicit Fsbookmark(platform::AppHandle* app) : app_(app) {}
  [[maybe_unused]] platform::AppHandle* app_;  // read by the mobile builds only
};

}  // namespace zudoze::plugins
