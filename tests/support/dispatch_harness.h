// Runs requests through the real dispatcher without a window: answers are
// captured, and asynchronous ones awaited.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.h"
#include "commands/dispatcher.h"
#include "common/thread_pool.h"

namespace zudoze::testing {

struct Answer {
  bool ok = false;
  std::string json;  // JSON text of the value (ok) or of the error value
  Json value() const { return Json::parse(json); }
  // The failure's text; a call that succeeded fails the test here, so an
  // expected error can never pass on a success that returned a string.
  std::string error() const {
    if (ok) {
      ADD_FAILURE() << "the call succeeded with " << json;
      return "(succeeded) " + json;
    }
    return Json::parse(json).get<std::string>();
  }
};

class RecordingEvents : public platform::EventSink {
 public:
  void emit(const std::string& event, Json payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(event, std::move(payload));
    cv.notify_all();
  }
  bool wait_for(const std::string& event, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, timeout, [&] {
      for (auto& e : events)
        if (e.first == event) return true;
      return false;
    });
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<std::string, Json>> events;
};

class DispatchHarness {
 public:
  DispatchHarness()
      : dispatcher(std::make_shared<ThreadPool>(4, "test-workers"), std::make_shared<ThreadPool>(4, "test-blocking")) {
    app.events = &events;
    commands::register_all_commands(dispatcher);
  }

  // Sends a request; nullopt when the name is not routed (the framework's
  // "Command X not found").
  std::optional<Answer> call(const std::string& name, nlohmann::json args = nlohmann::json::object(),
                             bool bytes_payload = false) {
    auto slot = std::make_shared<Slot>();
    commands::Call c(
        name, std::move(args), &app, &state,
        [slot](bool ok, std::string json) {
          std::lock_guard lock(slot->mu);
          slot->answers.push_back({ok, std::move(json)});
          slot->cv.notify_all();
        },
        bytes_payload);
    if (!dispatcher.dispatch(std::move(c))) return std::nullopt;
    std::unique_lock lock(slot->mu);
    slot->cv.wait_for(lock, std::chrono::seconds(60), [&] { return !slot->answers.empty(); });
    if (slot->answers.empty()) return Answer{false, "\"no answer\""};
    return slot->answers.front();
  }

  platform::AppHandle app;
  app::OpenState state;
  RecordingEvents events;
  commands::Dispatcher dispatcher;

 private:
  struct Slot {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<Answer> answers;
  };
};

}  // namespace zudoze::testing
