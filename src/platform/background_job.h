// A long job the page starts and then follows through events (a folder sync
// run, a Drive sync run): it announces itself, runs as a job of the app's Env
// and ends with exactly one done or error event, whatever it throws.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "common/json.h"
#include "common/result.h"
#include "platform/platform.h"

namespace zudoze::platform {

// The jobs of one kind still running, so that shutdown (and a test) can wait
// for them before the state they write goes away.
class JobCount {
 public:
  void wait_idle();

 private:
  friend void start_background_job(Env&, EventSink*, JobCount&, const std::string&, const std::string&,
                                   const std::string&, std::function<Result<Json>()>);
  void add();
  void done();

  std::mutex mu_;
  std::condition_variable cv_;
  int live_ = 0;
};

// Emits "<topic>:started" {module} on the calling thread, then runs `body` as
// a job of `env` (its stop token is `this_job_stop_token()`) and emits "<topic>:done" {module, report: the body's
// value} or
// "<topic>:error" {module, message}. An exception becomes "The <job> failed:
// <what>" ("The <job> failed." without one); a thread that cannot start,
// "Could not start the <job>: <what>". Events a sink refuses are dropped.
void start_background_job(Env& env, EventSink* events, JobCount& count, const std::string& topic,
                          const std::string& job, const std::string& module, std::function<Result<Json>()> body);

}  // namespace zudoze::platform
