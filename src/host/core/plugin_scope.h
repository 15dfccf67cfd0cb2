// The run-time scopes that the plugins apply themselves: the file access
// scope (paths the user picked or dropped) and the URL scope of HTTP.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "common/result.h"
#include "host/core/plugin_acl.h"

namespace zudoze::host {

// Grows during the run as the user picks and drops paths; never stored.
// Paths are compared in canonical form (links resolved, "." and ".."
// removed), so neither "picked/../../x" nor a link inside a picked folder
// that points elsewhere reaches outside what the user chose.
class FsScope {
 public:
  void allow_file(const std::filesystem::path& path);
  // The folder itself and its direct entries, or everything under it.
  void allow_directory(const std::filesystem::path& path, bool recursive);

  // The canonical path to work on, or "forbidden path: " + path.
  Result<std::filesystem::path> resolve(const std::string& path) const;

 private:
  enum class Kind { File, Folder, Tree };
  struct Entry {
    std::filesystem::path path;
    Kind kind;
  };
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

// Canonical form of a path that may not exist yet: the existing part with
// its links resolved, the rest normalised lexically. Fails for a relative
// path.
Result<std::filesystem::path> canonical_for_scope(const std::filesystem::path& path);

// Checks a URL against the scopes of the matching grants: it must match an
// allowed "url" pattern of one of them and no denied one. Fails with
// "url not allowed on the configured scope: " + url.
Status check_url_scope(const std::vector<const CommandScope*>& scopes, const std::string& url);

}  // namespace zudoze::host
