/*
 * Answers every operation of the plugin with the same fixed error, so a caller on this platform
 * gets an ordinary failed result. The methods ignore their arguments and touch no file or state.
 * The one real conversion here turns a picked folder into a JSON object.
 */
#include "fsbookmark/fsbookmark.h"

namespace zudoze::plugins {

// The keys are camelCase while the fields use underscores: bookmark_id is written as bookmarkId,
// and whoever reads the JSON depends on that spelling.
void to_json(Json& j, const PickedFolder& f) {
  j = Json::object();
  j["bookmarkId"] = f.bookmark_id;
  j["name"] = f.name;
  j["displayPath"] = f.display_path;
}

namespace {
// Err converts to Status and to each Result type, so one helper serves all the signatures below.
Err unavailable() { return err(std::string(kFsbookmarkUnavailable)); }
}  // namespace

Result<std::optional<PickedFolder>> Fsbookmark::pick() { return unavailable(); }
Status Fsbookmark::forget(std::string) { return unavailable(); }
Result<std::vector<workspace::mobile::DirEntry>> Fsbookmark::list(std::string, std::string) { return unavailable(); }
Result<std::string> Fsbookmark::read(std::string, std::string) { return unavailable(); }
Result<std::string> Fsbookmark::read_bytes(std::string, std::string) { return unavailable(); }
Status Fsbookmark::write(std::string, std::string, std::string) { return unavailable(); }
Status Fsbookmark::create(std::string, std::string, std::string) { return unavailable(); }
Status Fsbookmark::mkdir(std::string, std::string) { return unavailable(); }
Result<std::string> Fsbookmark::trash(std::string, std::string) { return unavailable(); }
Result<std::vector<workspace::mobile::TrashItem>> Fsbookmark::list_trash(std::string) { return unavailable(); }
Status Fsbookmark::restore_trash(std::string, std::string) { return unavailable(); }
Status Fsbookmark::delete_trash(std::string, std::string) { return unavailable(); }
Status Fsbookmark::rename(std::string, std::string, std::string) { return unavailable(); }
Status Fsbookmark::empty_trash(std::string) { return unavailable(); }

}  // namespace zudoze::plugins
