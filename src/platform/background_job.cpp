/*
 * Runs a job body on a thread of the given Env and turns its outcome into events for the sink. A
 * count of live jobs goes up before the start is attempted and comes down after the last event of
 * a job that ran. Whoever waits for zero therefore knows those bodies and their events are
 * finished.
 */
#include "platform/background_job.h"

#include <exception>

namespace zudoze::platform {

void JobCount::wait_idle() {
  std::unique_lock lock(mu_);
  cv_.wait(lock, [this] { return live_ == 0; });
}

void JobCount::add() {
  std::lock_guard lock(mu_);
  ++live_;
}

void JobCount::done() {
  std::lock_guard lock(mu_);
  --live_;
  // Notified under the lock, so a waiter cannot return and destroy the count while cv_ is still in
  // use here.
  cv_.notify_all();
}

void start_background_job(Env& env, EventSink* events, JobCount& count, const std::string& topic,
                          const std::string& job, const std::string& module, std::function<Result<Json>()> body) {
  auto emit = [events](const std::string& name, Json payload) {
    if (!events) return;
    try {
      events->emit(name, std::move(payload));
    } catch (...) {
    }
  };
  emit(topic + ":started", Json{{"module", module}});
  auto fail = [emit, topic, module](const std::string& message) {
    emit(topic + ":error", Json{{"module", module}, {"message", message}});
  };

  count.add();
  auto run = [emit, fail, topic, job, module, &count, body = std::move(body)]() mutable {
    try {
      auto result = body();
      if (result.ok()) {
        Json payload = Json::object();
        payload["module"] = module;
        payload["report"] = std::move(result).value();
        emit(topic + ":done", std::move(payload));
      } else {
        fail(result.error());
      }
    } catch (const std::exception& e) {
      fail("The " + job + " failed: " + e.what());
    } catch (...) {
      fail("The " + job + " failed.");
    }
    // Comes last because `count` is only a reference and may be gone once a waiter sees zero.
    count.done();
  };
  if (auto started = env.start_job(job, [run = std::move(run)](std::stop_token) mutable { run(); }); !started) {
    // The body never ran, so its own done() will not come.
    count.done();
    fail(started.error());
  }
}

}  // namespace zudoze::platform
