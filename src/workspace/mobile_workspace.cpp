/*
 * Creates the workspace's two root folders and lists the direct children of a folder for the page.
 * Paths stay in their raw bytes for file access and are turned into valid UTF-8 only for the
 * results.
 */
#include "workspace/mobile_workspace.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "common/fs.h"
#include "common/text.h"

namespace zudoze::workspace::mobile {

void to_json(Json& j, const MobileRoots& r) {
  j = Json::object();
  j["notesRoot"] = r.notes_root;
  j["kbRoot"] = r.kb_root;
}

void to_json(Json& j, const DirEntry& e) {
  j = Json::object();
  j["name"] = e.name;
  j["path"] = e.path;
  j["isDir"] = e.is_dir;
  j["isPlan"] = e.is_plan;
  j["mtimeMs"] = e.mtime_ms;
}

Result<MobileRoots> mobile_roots(const fs::path& data_dir) {
  // An empty base would turn the roots into relative paths under the current directory.
  if (data_dir.empty()) return err("unknown path");
  const fs::path base = data_dir / "mobile-workspace";
  const fs::path notes = base / "notes";
  const fs::path kb = base / "knowledge";
  for (const auto& dir : {notes, kb}) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return err(os_error_text(ec));
  }
  return MobileRoots{to_utf8_lossy(notes.string()), to_utf8_lossy(kb.string())};
}

namespace {

bool ends_with_md(std::string_view name) {
  if (name.size() < 3) return false;
  auto tail = name.substr(name.size() - 3);
  return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

// Reads the whole file; one that cannot be read or is not UTF-8 is simply no plan, so it does not
// fail the listing.
bool holds_plan_block(const fs::path& file) {
  auto text = read_file(file);
  if (!text.ok() || !is_valid_utf8(*text)) return false;
  return text->find("```zudoze-plan") != std::string::npos;
}

}  // namespace

Result<std::vector<DirEntry>> mobile_list_dir(std::string_view dir_text, const SupportedPath& supported) {
  std::vector<DirEntry> out;
  const fs::path dir{std::string(dir_text)};
  struct stat st {};
  // A missing folder gives an empty list, but one that exists and cannot be opened gives an error
  // below.
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return out;

  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return err(os_error_text(ec));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // an entry the listing cannot report ends it; what was read stays
    const std::string raw_name = it->path().filename().string();
    if (raw_name.empty() || raw_name.front() == '.') continue;
    const fs::path full = dir / raw_name;
    struct stat lst {};
    if (::lstat(full.c_str(), &lst) != 0) continue;  // gone or unreadable: skipped
    DirEntry e;
    e.name = to_utf8_lossy(raw_name);
    e.path = to_utf8_lossy(full.string());
    e.is_dir = S_ISDIR(lst.st_mode);  // a link to a folder is no folder here
    // An empty policy function accepts every file. A link to a folder is judged here as a file.
    if (!e.is_dir && supported && !supported(e.path)) continue;
    e.mtime_ms = mtime_ms(lst);
    // The tests run from cheap to costly, so only files ending in ".md" are opened. `full` is used
    // because the converted e.path may no longer name the file.
    e.is_plan = !e.is_dir && ends_with_md(raw_name) && holds_plan_block(full);
    out.push_back(std::move(e));
  }

  // Folders come before files whatever their times; equal times keep the order in which the
  // directory was read.
  std::stable_sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    if (a.is_dir != b.is_dir) return a.is_dir;
    return a.mtime_ms > b.mtime_ms;
  });
  return out;
}

}  // namespace zudoze::workspace::mobile
