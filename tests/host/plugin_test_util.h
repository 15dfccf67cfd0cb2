// Helpers of the plugin tests: calls whose answers the test can wait for,
// an event sink that records, and a fresh temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/call.h"
#include "host/core/plugins.h"
#include "host/core/test_desktop.h"
#include "support/temp_dir.h"

namespace zudoze::host::testing {

struct Answer {
  bool ok = false;
  nlohmann::json value;
  // The error text of a failed answer ("" for success).
  std::string error() const { return ok || !value.is_string() ? "" : value.get<std::string>(); }
};

class AnswerSlot {
 public:
  void set(bool ok, const std::string& json) {
    std::lock_guard lock(mu_);
    answer_ = Answer{ok, nlohmann::json::parse(json)};
    ++count_;
    cv_.notify_all();
  }
  // Waits for the answer (transfers answer from their own threads); a call
  // that never answers fails the test with that text instead of hanging it.
  Answer wait() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return answer_.has_value(); }))
      return Answer{false, "no answer within 30 s"};
    return *answer_;
  }
  bool answered() {
    std::lock_guard lock(mu_);
    return answer_.has_value();
  }
  int count() {
    std::lock_guard lock(mu_);
    return count_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::optional<Answer> answer_;
  int count_ = 0;
};

class RecordingEvents : public platform::EventSink {
 public:
  void emit(const std::string& event, Json payload) override {
    std::lock_guard lock(mu_);
    events.emplace_back(event, std::move(payload));
  }
  std::vector<std::pair<std::string, Json>> all() {
    std::lock_guard lock(mu_);
    return events;
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, Json>> events;
};

// A window-host stand-in: the plugins over the test desktop.
struct Rig {
  RecordingEvents events;
  MemoryClipboard clipboard;
  platform::AppHandle app;
  TestDesktop desktop{&events};
  std::unique_ptr<Plugins> plugins;

  Rig() {
    app.events = &events;
    app.clipboard = &clipboard;
    plugins = std::make_unique<Plugins>(app, desktop);
  }

  // Sends a request; the answer may come later.
  std::shared_ptr<AnswerSlot> send(const std::string& name, nlohmann::json args = nlohmann::json::object(),
                                   const CallOrigin& origin = {}) {
    auto slot = std::make_shared<AnswerSlot>();
    commands::Call call(name, std::move(args), &app, nullptr,
                        [slot](bool ok, std::string json) { slot->set(ok, json); });
    EXPECT_TRUE(plugins->handle(std::move(call), origin)) << name;
    return slot;
  }
  Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object(), const CallOrigin& origin = {}) {
    return send(name, std::move(args), origin)->wait();
  }
};

using zudoze::testing::TempDir;

}  // namespace zudoze::host::testing
