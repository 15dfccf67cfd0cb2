#include "common/fs.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>

#include "common/text.h"
#include "support/temp_dir.h"

namespace {

bool is_open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(IsValidUtf8, Table) {
  const std::string a100(100, 'a');
  struct Case {
    std::string text;
    bool valid;
  } cases[] = {
      {"", true},
      {a100 + "\xC3\xA9", true},
      {a100 + "\xC3", false},  // cut short after a long ASCII run
      {"\xC3\xA9" + a100 + "\xF0\x9F\x98\x80", true},
      {"abcdefg\xE2\x82\xAC"
       "abcdefgh",
       true},
      {"abcdefg\xE2\x82"
       "abcdefgh",
       false},
      {"\xC0\x80", false},  // overlong
      {"\xE0\x80\xAF", false},
      {"\xED\xA0\x80", false},     // surrogate
      {"\xED\x9F\xBF", true},      // last before the surrogates
      {"\xF4\x8F\xBF\xBF", true},  // U+10FFFF
      {"\xF4\x90\x80\x80", false},
      {"\x80", false},
      {std::string("a\0b", 3), true},
  };
  for (const auto& c : cases) EXPECT_EQ(zudoze::is_valid_utf8(c.text), c.valid) << c.text;
}

// Every sequence of up to four bytes drawn from the values at the edges of
// the encoding's ranges, at the start of the text and across the ends of
// sixteen-, thirty-two- and sixty-four-byte blocks (after ASCII and after
// other letters), beside the reading of the shared decoder.
TEST(IsValidUtf8, AgreesWithTheDecoderAtEveryEdge) {
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2,
                                 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  const size_t n = sizeof edges;
  for (const std::string& before :
       {std::string(), std::string(13, 'a'), std::string(30, 'a'), "\xC3\xA9" + std::string(27, 'a'),
        std::string(60, 'a') + "\xE2\x82\xAC", std::string(62, 'a'), std::string(64, 'a'), std::string(128, 'a')}) {
    for (size_t len = 1; len <= 4; ++len) {
      size_t total = 1;
      for (size_t i = 0; i < len; ++i) total *= n;
      for (size_t k = 0; k < total; ++k) {
        std::string s = before;
        for (size_t i = 0, v = k; i < len; ++i, v /= n) s.push_back(static_cast<char>(edges[v % n]));
        s += "bcdefghijklmnopqrstuvwxyz";
        ASSERT_EQ(zudoze::is_valid_utf8(s), zudoze::to_utf8_lossy(s) == s) << testing::PrintToString(s);
      }
    }
  }
}

// Generated texts of every length up to a few blocks: letters of one to four
// bytes, now and then a byte changed or the text cut inside a letter.
TEST(IsValidUtf8, AgreesWithTheDecoderOnGeneratedTexts) {
  const std::string letters[] = {"a",
                                 "Z",
                                 "\n",
                                 "\xC3\xA9",
                                 "\xC3\x9F",
                                 "\xE0\xB8\x81",
                                 "\xE2\x84\xAA",
                                 "\xED\x9F\xBF",
                                 "\xEF\xBF\xBD",
                                 "\xF0\x9F\x98\x80",
                                 "\xF4\x8F\xBF\xBF"};
  std::mt19937 rng(15);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    const size_t want = rng() % 200;
    const bool mostly_ascii = rng() % 2;
    while (s.size() < want) s += letters[mostly_ascii && rng() % 8 ? rng() % 3 : rng() % std::size(letters)];
    if (rng() % 3 == 0 && !s.empty()) s[rng() % s.size()] = static_cast<char>(rng());
    if (rng() % 4 == 0 && !s.empty()) s.resize(rng() % s.size());
    ASSERT_EQ(zudoze::is_valid_utf8(s), zudoze::to_utf8_lossy(s) == s) << testing::PrintToString(s);
  }
}

TEST(UniqueFd, ClosesOnceWhateverItsOwnerDoes) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  ::close(p[1]);
  {
    zudoze::UniqueFd a(p[0]);
    zudoze::UniqueFd b(std::move(a));
    EXPECT_EQ(a.get(), -1);
    EXPECT_EQ(b.get(), p[0]);
    EXPECT_TRUE(is_open(p[0]));
  }
  EXPECT_FALSE(is_open(p[0]));

  ASSERT_EQ(::pipe(p), 0);
  zudoze::UniqueFd r(p[0]);
  zudoze::UniqueFd w(p[1]);
  EXPECT_EQ(w.release(), p[1]);
  w.reset();
  EXPECT_TRUE(is_open(p[1]));
  r = zudoze::UniqueFd(p[1]);  // closes what it held before
  EXPECT_FALSE(is_open(p[0]));
  EXPECT_EQ(r.get(), p[1]);
}

TEST(WriteAllFd, WritesMoreThanOneWriteTakes) {
  int p[2];
  ASSERT_EQ(::pipe(p), 0);
  zudoze::UniqueFd r(p[0]), w(p[1]);
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    ssize_t n;
    while ((n = ::read(r.get(), buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_TRUE(zudoze::write_all_fd(w.get(), data));
  w.reset();
  reader.join();
  EXPECT_EQ(got, data);

  EXPECT_FALSE(zudoze::write_all_fd(-1, "x"));
  EXPECT_EQ(errno, EBADF);
}

}  // namespace

namespace {

// The data folder: made 0700, an existing wider one narrowed, a link refused.
TEST(CreatePrivateDir, OnlyTheUserMayEnter) {
  const std::filesystem::path base = zudoze::testing::make_temp_dir("zudoze-private");
  struct stat st {};
  ASSERT_TRUE(zudoze::create_private_dir(base / "a/b/data").ok());
  ASSERT_EQ(::stat((base / "a/b/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::mkdir((base / "old").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((base / "old").c_str(), 0755), 0);
  ASSERT_TRUE(zudoze::create_private_dir(base / "old").ok());
  ASSERT_EQ(::stat((base / "old").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::filesystem::create_directory_symlink(base / "old", base / "link");
  EXPECT_FALSE(zudoze::create_private_dir(base / "link").ok());
  std::filesystem::remove_all(base);
}

// A secret file must be private from its creation, and a replaced file keeps
// what it had (an executable stays executable) unless the caller withholds it.
TEST(WriteFileAtomic, NewFilesTakeTheModeAndReplacedOnesKeepTheirs) {
  const std::filesystem::path base = zudoze::testing::make_temp_dir("zudoze-mode");
  const mode_t old_umask = ::umask(022);
  struct Case {
    const char* name;
    int existing;  // -1: no file yet
    mode_t mode;
    mode_t want;
  } cases[] = {
      {"new, default", -1, 0666, 0644},
      {"new, private", -1, 0600, 0600},
      {"replaced executable, default", 0755, 0666, 0755},
      {"replaced readable, private", 0644, 0600, 0600},
      {"replaced private, default", 0600, 0666, 0600},
  };
  int n = 0;
  for (const auto& c : cases) {
    const auto file = base / ("f" + std::to_string(n++));
    if (c.existing >= 0) {
      ASSERT_TRUE(zudoze::write_file_atomic(file, "old").ok());
      ASSERT_EQ(::chmod(file.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    ASSERT_TRUE(zudoze::write_file_atomic(file, "new", c.mode).ok()) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.want) << c.name;
    EXPECT_EQ(*zudoze::read_file(file), "new") << c.name;
  }
  ::umask(old_umask);
  std::filesystem::remove_all(base);
}

}  // namespace
