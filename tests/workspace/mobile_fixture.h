// A fresh folder per test for the mobile workspace tests, with helpers to lay
// out files with known modification times.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/fs.h"
#include "support/temp_dir.h"

namespace zudoze::testing {

class MobileFolder : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir("zudoze-mobile"); }
  void TearDown() override { remove_temp_dir(dir_); }

  std::filesystem::path at(std::string_view rel) const { return dir_ / std::string(rel); }

  std::filesystem::path file(std::string_view rel, std::string_view content, int64_t mtime_s = -1) {
    auto p = at(rel);
    std::filesystem::create_directories(p.parent_path());
    // EXPECT is used because ASSERT returns without a value and so cannot stand in a function that
    // returns a path.
    EXPECT_TRUE(write_file_atomic(p, content).ok()) << p;
    // The time is set after the write, which would otherwise replace it. A negative time leaves
    // the file's own.
    if (mtime_s >= 0) set_mtime(p, mtime_s);
    return p;
  }

  std::filesystem::path folder(std::string_view rel, int64_t mtime_s = -1) {
    auto p = at(rel);
    std::filesystem::create_directories(p);
    if (mtime_s >= 0) set_mtime(p, mtime_s);
    return p;
  }

  static void set_mtime(const std::filesystem::path& p, int64_t seconds, long nanos = 0) {
    // The first element is the access time and the second the modification time. With
    // AT_SYMLINK_NOFOLLOW a link gets the times itself, not its target.
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }

  static int64_t mtime_ns(const std::filesystem::path& p) {
    struct stat st {};
    // Reads the link itself, as set_mtime does, and gives -1 when there is nothing at the path.
    if (::lstat(p.c_str(), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  }

  static std::string slurp(const std::filesystem::path& p) {
    auto r = read_file(p);
    // A failed read gives a marker with the reason, so a comparison with the expected text fails
    // and shows why.
    return r.ok() ? *r : std::string("<unreadable: ") + r.error() + ">";
  }

  std::filesystem::path dir_;
};

}  // namespace zudoze::testing
