// A folder of its own for one test: made fresh under the system's temporary
// folder (or in memory where asked), removed with all it holds when the test
// is done, read-only parts included.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace zudoze::testing {

// Where the folder goes: Disk for data that must really reach a disk (or
// that is too large for memory), Memory for runs that flush every file.
enum class TempPlace { Disk, Memory };

// A new folder "<prefix>-XXXXXX", canonical (so expectations compare with
// resolved paths), kept after return: the caller removes it.
inline std::filesystem::path make_temp_dir(std::string_view prefix = "zudoze-test", TempPlace place = TempPlace::Disk) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base =
      place == TempPlace::Memory && fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
          ? fs::path("/dev/shm")
          : fs::temp_directory_path();
  std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed for " + tmpl);
  return fs::canonical(tmpl);
}

// Removes `dir` whatever a test left in it: folders it made read-only or
// unreadable are opened up first.
inline void remove_temp_dir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (dir.empty()) return;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  if (fs::remove_all(dir, ec) != static_cast<std::uintmax_t>(-1) && !fs::exists(dir, ec)) return;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(dir, ec);
}

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "zudoze-test", TempPlace place = TempPlace::Disk)
      : path_(make_temp_dir(prefix, place)) {}
  ~TempDir() { remove_temp_dir(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes `content` to `name` inside the folder; the file's path.
  std::string file(const std::string& name, const std::string& content) const {
    const auto p = path_ / name;
    std::ofstream(p, std::ios::binary) << content;
    return p.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace zudoze::testing
