// Every file the shared helpers open goes through the Env in use: on this
// thread where a test put one, and on the threads of an Env's own jobs.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "common/env.h"
#include "common/fs.h"
#include "support/temp_dir.h"
#include "support/watching_env.h"

namespace zudoze {
namespace {

namespace stdfs = std::filesystem;
using testing::WatchingEnv;

template <class T>
Status status_of(const Result<T>& r) {
  return r.ok() ? Status() : Status(r.take_error());
}

size_t entries_in(const stdfs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : stdfs::directory_iterator(dir)) ++n;
  return n;
}

// Refused every open, each helper answers the system's reason and leaves the
// folder as it was: nothing it does went round the Env.
TEST(FileDoor, TheSharedHelpersOpenThroughTheEnvInUse) {
  const stdfs::path dir = testing::make_temp_dir("zudoze-door");
  const stdfs::path old = dir / "old.txt";
  ASSERT_TRUE(write_file_atomic(old, "old").ok());
  struct Case {
    const char* name;
    std::function<Status()> run;
  } cases[] = {
      {"read_file", [&] { return status_of(read_file(old)); }},
      {"write_file_atomic over a file", [&] { return write_file_atomic(old, "new"); }},
      {"write_file_atomic of a new file", [&] { return write_file_atomic(dir / "new.txt", "new"); }},
      {"write_file_exclusive", [&] { return write_file_exclusive(dir / "new.txt", "new"); }},
      {"create_private_temp_file", [&] { return status_of(create_private_temp_file("door-", ".tmp")); }},
  };
  for (const auto& c : cases) {
    WatchingEnv env([](const std::string&) { return true; });
    Status s = [&] {
      const UseEnv use(env);
      return c.run();
    }();
    ASSERT_FALSE(s.ok()) << c.name;
    EXPECT_EQ(s.error(), os_error_text(EACCES)) << c.name;
    EXPECT_FALSE(env.opened().empty()) << c.name;
    EXPECT_EQ(entries_in(dir), 1u) << c.name;
    auto text = read_file(old);
    EXPECT_TRUE(text.ok() && *text == "old") << c.name;
  }
  testing::remove_temp_dir(dir);
}

TEST(FileDoor, AJobOpensThroughItsOwnEnv) {
  const stdfs::path dir = testing::make_temp_dir("zudoze-door");
  ASSERT_TRUE(write_file_atomic(dir / "seen.txt", "x").ok());
  WatchingEnv env;
  std::string answer;
  ASSERT_TRUE(env.start_job("reader",
                            [&](std::stop_token) {
                              auto r = read_file(dir / "seen.txt");
                              answer = r.ok() ? *r : r.error();
                            })
                  .ok());
  ASSERT_TRUE(env.wait_idle(std::chrono::seconds(30)));
  EXPECT_EQ(answer, "x");
  EXPECT_EQ(env.opened(), std::vector<std::string>{"seen.txt"});
  testing::remove_temp_dir(dir);
}

}  // namespace
}  // namespace zudoze
