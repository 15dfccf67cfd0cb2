#include "common/inside_root.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/fs.h"
#include "support/temp_dir.h"

namespace zudoze {
namespace {

using testing::TempDir;
namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";

// What a hostile folder of notes can hold: a git clone or a tar archive keeps
// links and FIFOs. Each must be refused without blocking or reading on.
TEST(OpenInsideRoot, OpensOnlyRegularFilesWhoseRealPathStaysInside) {
  TempDir dir;
  const fs::path root = dir.path() / "kb" / "notes";
  fs::create_directories(root / "sub");
  fs::create_directories(dir.path() / "kb" / "secret");
  fs::create_directories(dir.path() / "outside");
  ASSERT_TRUE(write_file_atomic(root / "plain.png", kPng).ok());
  ASSERT_TRUE(write_file_atomic(root / "sub" / "deep.png", kPng).ok());
  ASSERT_TRUE(write_file_atomic(dir.path() / "kb" / "secret" / "secret.png", "secret").ok());
  ASSERT_TRUE(write_file_atomic(dir.path() / "outside" / "id_ed25519", "private key").ok());
  fs::create_symlink(dir.path() / "outside" / "id_ed25519", root / "diagram.png");
  fs::create_symlink("/proc/self/environ", root / "env.png");
  fs::create_symlink("/dev/zero", root / "zero.png");
  fs::create_symlink("../secret/secret.png", root / "logo.png");
  fs::create_symlink("sub/deep.png", root / "inner.png");
  fs::create_symlink("missing.png", root / "dangling.png");
  ASSERT_EQ(::mkfifo((root / "pic.png").c_str(), 0600), 0);
  ASSERT_TRUE(write_file_atomic(root / "big.png", std::string(2000, 'x')).ok());

  struct Case {
    const char* name;
    fs::path root;
    std::string error;  // "" when it opens
  } cases[] = {
      {"plain.png", root, ""},
      {"inner.png", root, ""},
      {"sub/deep.png", root, ""},
      {"diagram.png", root, "Outside the allowed folder"},
      {"env.png", root, "Outside the allowed folder"},
      {"zero.png", root, "Outside the allowed folder"},
      {"logo.png", root, "Outside the allowed folder"},
      {"dangling.png", root, "Not found"},
      {"pic.png", root, "Not a regular file"},
      {"big.png", root, "Larger than 1000 bytes"},
      // Named by the user: no folder to stay in, still only a plain file.
      {"zero.png", {}, "Not a regular file"},
      {"env.png", {}, "Not a regular file"},
      {"pic.png", {}, "Not a regular file"},
      {"diagram.png", {}, ""},
  };
  for (const auto& c : cases) {
    auto f = open_inside_root(root / c.name, c.root, 1000);
    if (c.error.empty()) {
      ASSERT_TRUE(f.ok()) << c.name << ": " << f.error();
      EXPECT_GE(f->fd.get(), 0) << c.name;
    } else {
      ASSERT_FALSE(f.ok()) << c.name;
      EXPECT_EQ(f.error(), c.error) << c.name;
    }
    auto r = read_inside_root(root / c.name, c.root, 1000);
    EXPECT_EQ(r.ok(), c.error.empty()) << c.name;
  }
  EXPECT_EQ(*read_inside_root(root / "inner.png", root), kPng);
}

TEST(OpenInsideRoot, ReadsAFileThatGrowsOnlyToTheCap) {
  TempDir dir;
  ASSERT_TRUE(write_file_atomic(dir.path() / "a.png", std::string(100, 'a')).ok());
  EXPECT_EQ(read_inside_root(dir.path() / "a.png", dir.path(), 100)->size(), 100u);
  EXPECT_FALSE(read_inside_root(dir.path() / "a.png", dir.path(), 99).ok());
}

TEST(SniffPicture, KnowsPicturesByTheirFirstBytes) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    const char* type;
  } cases[] = {
      {kPng, "png"},
      {"\xff\xd8\xff\xe0 jfif", "jpeg"},
      {"GIF89a....", "gif"},
      {"RIFF\x10\0\0\0WEBPVP8 "s, "webp"},
      {std::string("BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18) + std::string(10, '\0'), "bmp"},
      {std::string("\0\0\0\x1c"
                   "ftypavif",
                   12),
       "avif"},
      {std::string("\0\0\0\x18"
                   "ftypheic",
                   12),
       "heic"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "svg"},
      {"\xef\xbb\xbf<?xml version=\"1.0\"?>\n<!-- drawn -->\n<!DOCTYPE svg>\n<svg>", "svg"},
      {"BM but text that is long enough", ""},
      {"-----BEGIN OPENSSH PRIVATE KEY-----", ""},
      {"HOME=/home/u\0PATH=/bin"s, ""},
      {std::string(64, '\0'), ""},
      {"<?xml version=\"1.0\"?><html/>", ""},
      {"<svgfoo>", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sniff_picture(c.bytes), c.type) << c.bytes;
}

}  // namespace
}  // namespace zudoze
