// A fresh folder per test for the workspace services, helpers to lay out
// files, and a dispatcher that serves only this folder's rows with a
// capturing responder.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "commands/dispatcher.h"
#include "common/fs.h"
#include "common/thread_pool.h"
#include "support/temp_dir.h"

namespace zudoze::testing {

inline std::string file_text(const std::string& p) {
  auto r = read_file(p);
  return r ? *r : std::string("<unreadable>");
}

class WsFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("zudoze-ws");
    ASSERT_FALSE(dir_.empty());
  }
  // Folders a test made unreadable are opened again to be removed.
  void TearDown() override { remove_temp_dir(dir_); }

  // The path text of `rel` inside the test folder.
  std::string at(std::string_view rel) const { return (dir_ / std::string(rel)).string(); }

  std::string file(std::string_view rel, std::string_view content) {
    const std::string p = at(rel);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    EXPECT_TRUE(write_file_atomic(p, content).ok()) << p;
    return p;
  }

  std::string folder(std::string_view rel) {
    const std::string p = at(rel);
    std::filesystem::create_directories(p);
    return p;
  }

  static std::string contents(const std::string& p) { return file_text(p); }

  static bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
  }

  static void set_times(const std::string& p, int64_t seconds, long nanos = 0) {
    struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }

  std::filesystem::path dir_;
};

// One answer of the dispatcher.
struct WsAnswer {
  bool ok = false;
  std::string json;
  Json value() const { return Json::parse(json); }
  std::string error() const { return ok ? "<ok: " + json + ">" : Json::parse(json).get<std::string>(); }
};

// Runs this folder's rows through the real dispatcher.
class WsDispatcher {
 public:
  WsDispatcher()
      : dispatcher_(std::make_shared<ThreadPool>(2, "ws-tasks"), std::make_shared<ThreadPool>(2, "ws-pool")) {
    commands::register_workspace_commands(dispatcher_);
  }

  WsAnswer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    struct Slot {
      std::mutex mu;
      std::condition_variable cv;
      std::optional<WsAnswer> answer;
    };
    auto slot = std::make_shared<Slot>();
    commands::Call c(name, std::move(args), &app, nullptr, [slot](bool ok, std::string json) {
      std::lock_guard lock(slot->mu);
      slot->answer = WsAnswer{ok, std::move(json)};
      slot->cv.notify_all();
    });
    if (!dispatcher_.dispatch(std::move(c))) return {false, "\"Command " + name + " not found\""};
    std::unique_lock lock(slot->mu);
    slot->cv.wait_for(lock, std::chrono::seconds(60), [&] { return slot->answer.has_value(); });
    return slot->answer.value_or(WsAnswer{false, "\"no answer\""});
  }

  platform::AppHandle app;

 private:
  commands::Dispatcher dispatcher_;
};

}  // namespace zudoze::testing
