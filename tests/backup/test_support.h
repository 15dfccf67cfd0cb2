// Fixtures shared by the backup tests: a fresh folder per test and small
// file and archive helpers.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace zudoze::backup::testing {

namespace fs = std::filesystem;

// The texts users see, written out here rather than taken from the code's
// constants, so that a reworded message fails a test.
inline constexpr char kShownDamaged[] = "The backup file is damaged.";
inline constexpr char kShownNewer[] = "This backup was made by a newer version of Zudoze. Update Zudoze to restore it.";
inline constexpr char kShownWrongPassword[] = "Wrong password, or the backup file has been altered.";
inline constexpr char kShownPasswordNeeded[] = "PASSWORD_NEEDED";
inline constexpr char kShownNotBackup[] = "This is not a Zudoze backup.";
inline constexpr char kShownNotEmpty[] =
    "That folder is not empty. Choose an empty folder, so nothing in it is overwritten.";
inline constexpr char kShownBadName[] = "Bad backup file name.";
inline constexpr char kShownLargeFile[] = "Large file option has not been set";
inline constexpr char kShownNotUtf8[] = "stream did not contain valid UTF-8";

using zudoze::testing::TempDir;

inline void put(const fs::path& p, const std::string& data) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string get(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline std::string hex(const std::string& s) {
  static const char k[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += k[c >> 4];
    out += k[c & 15];
  }
  return out;
}

// Pseudo-random but repeatable bytes.
inline std::string pattern(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s[i] = static_cast<char>(x);
  }
  return s;
}

// A ZIP with the given entries, written by libzip as any other tool would,
// names taken as they are (crafted names included).
inline void make_zip(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& entries) {
  int ze = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &ze);
  ASSERT_NE(za, nullptr);
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(za, data.data(), data.size(), 0);
    ASSERT_NE(src, nullptr);
    if (!name.empty() && (name.back() == '/' || name.back() == '\\') && data.empty()) {
      zip_source_free(src);
      ASSERT_GE(zip_dir_add(za, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0) << name;
      continue;
    }
    ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_RAW), 0) << name;
  }
  ASSERT_EQ(zip_close(za), 0);
}

// Entry names of an archive, in directory order.
inline std::vector<std::string> zip_names(const fs::path& p) {
  int ze = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &ze);
  std::vector<std::string> names;
  if (!za) return names;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) names.push_back(zip_get_name(za, i, ZIP_FL_ENC_RAW));
  zip_discard(za);
  return names;
}

inline std::string zip_read(const fs::path& p, const std::string& name) {
  int ze = 0;
  zip_t* za = zip_open(p.c_str(), ZIP_RDONLY, &ze);
  if (!za) return "<no zip>";
  zip_file_t* f = zip_fopen(za, name.c_str(), 0);
  std::string out;
  if (f) {
    char buf[4096];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    zip_fclose(f);
  } else {
    out = "<no entry>";
  }
  zip_discard(za);
  return out;
}

// Files below a folder, relative, sorted.
inline std::vector<std::string> tree(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zudoze::backup::testing
