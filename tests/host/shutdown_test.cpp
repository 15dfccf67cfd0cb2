// Closing the app during each long job: the job is caught in a stall (a
// loopback server that holds its answer, a browser that never comes back),
// the Env is asked to stop, and the app's state is torn down. Every job must
// end by itself, answer, and leave nothing behind that touches the freed
// state (the sanitizer build runs this too).
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/env.h"
#include "host/core/host_core.h"
#include "platform/background_job.h"
#include "plugin_test_util.h"

namespace zudoze::host {
namespace {

using testing::AnswerSlot;
using testing::RecordingEvents;
using testing::TempDir;

// Set once by another thread; waited for with a bound so a job that never
// reaches its stall fails the test instead of hanging it.
class Flag {
 public:
  void set() {
    std::lock_guard lock(mu_);
    set_ = true;
    cv_.notify_all();
  }
  bool wait() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(30), [this] { return set_; });
  }
  bool is_set() {
    std::lock_guard lock(mu_);
    return set_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool set_ = false;
};

// A browser that is opened and never signs in.
class SilentBrowser : public platform::Launcher {
 public:
  Status open_uri(const std::string&) override {
    opened.set();
    return {};
  }
  Status open_path(const platform::fs::path&) override { return {}; }
  Status reveal(const platform::fs::path&) override { return {}; }
  Flag opened;
};

// Serves an update manifest, and at /stall the start of an answer that never
// goes on until the test is over.
class StallingServer {
 public:
  StallingServer() {
    server_.Get("/latest.json", [this](const httplib::Request&, httplib::Response& res) {
      const nlohmann::json entry = {{"url", base + "/stall"}, {"signature", "unused"}};
      const nlohmann::json manifest = {
          {"version", "99.0.0"}, {"platforms", {{"linux-x86_64-appimage", entry}, {"linux-aarch64-appimage", entry}}}};
      res.set_content(manifest.dump(), "application/json");
    });
    server_.Get("/stall", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t offset, httplib::DataSink& sink) {
        if (offset == 0) {
          sink.write("x", 1);
          entered.set();
          return true;
        }
        std::unique_lock lock(mu_);
        cv_.wait(lock, [this] { return released_; });
        return false;
      });
    });
    const int port = server_.bind_to_any_port("127.0.0.1");
    base = "http://127.0.0.1:" + std::to_string(port);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ~StallingServer() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string base;
  Flag entered;

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
};

// The app as the window builds it, minus the window: its Env declared first
// so that, as in `main`, it is stopped before the state and goes last.
struct App {
  Env env;
  RecordingEvents events;
  SilentBrowser browser;
  TempDir dir;
  platform::AppHandle app;
  std::unique_ptr<TestDesktop> desktop;
  std::unique_ptr<HostCore> core;
  platform::JobCount background;

  explicit App(const std::string& base) {
    app.environment = &env;
    app.data_dir = dir.path();
    app.events = &events;
    app.launcher = &browser;
    app.settings.set("updater.endpoint", base + "/latest.json");
    app.settings.set("updater.appimage", (dir / "Zudoze.AppImage").string());
    desktop = std::make_unique<TestDesktop>(&events);
    core = std::make_unique<HostCore>(app, [] {});
    core->set_desktop(desktop.get());
  }

  std::shared_ptr<AnswerSlot> send(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto slot = std::make_shared<AnswerSlot>();
    core->handle_request(name, std::move(args), false, CallOrigin{},
                         [slot](bool ok, std::string json) { slot->set(ok, json); });
    return slot;
  }
};

struct LongJob {
  const char* name;
  // Starts the job and answers the slot its end is told through.
  std::function<std::shared_ptr<AnswerSlot>(App&, StallingServer&)> start;
  // Whether the job has reached its stall.
  std::function<bool(App&, StallingServer&)> stalled;
};

const LongJob kLongJobs[] = {
    {"sign-in waiting for the browser", [](App& a, StallingServer&) { return a.send("google_connect"); },
     [](App& a, StallingServer&) { return a.browser.opened.wait(); }},
    {"update download", [](App& a, StallingServer&) { return a.send("plugin:updater|download_and_install"); },
     [](App&, StallingServer& s) { return s.entered.wait(); }},
    {"update check",
     [](App& a, StallingServer& s) {
       // A manifest that never ends arriving.
       a.app.settings.set("updater.endpoint", s.base + "/stall");
       return a.send("plugin:updater|check");
     },
     [](App&, StallingServer& s) { return s.entered.wait(); }},
    {"plugin HTTP request",
     [](App& a, StallingServer& s) {
       auto rid = a.send("plugin:http|fetch", {{"clientConfig", {{"url", s.base + "/stall"}}}})->wait();
       EXPECT_TRUE(rid.ok) << rid.error();
       return a.send("plugin:http|fetch_send", {{"rid", rid.value}});
     },
     [](App&, StallingServer& s) { return s.entered.wait(); }},
    {"background job",
     [](App& a, StallingServer&) {
       auto slot = std::make_shared<AnswerSlot>();
       platform::start_background_job(
           a.env, &a.events, a.background, "sync", "sync run", "m", [&a, slot]() -> Result<Json> {
             a.events.emit("test:entered", Json());
             const bool slept = a.env.sleep_for(std::chrono::hours(1), this_job_stop_token());
             slot->set(slept, slept ? "\"slept\"" : "\"stopped\"");
             return err("stopped");
           });
       return slot;
     },
     [](App& a, StallingServer&) {
       for (int i = 0; i < 3000; ++i) {
         for (auto& [name, payload] : a.events.all())
           if (name == "test:entered") return true;
         std::this_thread::sleep_for(std::chrono::milliseconds(10));
       }
       return false;
     }},
};

TEST(Shutdown, EveryLongJobEndsWhenTheAppCloses) {
  for (const LongJob& job : kLongJobs) {
    SCOPED_TRACE(job.name);
    StallingServer server;
    auto app = std::make_unique<App>(server.base);
    auto answer = job.start(*app, server);
    ASSERT_TRUE(job.stalled(*app, server)) << "the job never reached its stall";
    EXPECT_FALSE(answer->answered());

    app->env.request_stop();
    ASSERT_TRUE(app->env.wait_idle(std::chrono::seconds(30))) << app->env.running_jobs() << " job(s) still running";
    // Every job answered before it ended, and none succeeded.
    ASSERT_TRUE(answer->answered());
    EXPECT_FALSE(answer->wait().ok);
    app->background.wait_idle();
    app.reset();
  }
}

TEST(Shutdown, NoJobStartsOnceTheAppIsClosing) {
  Env env;
  env.request_stop();
  std::atomic<bool> ran{false};
  auto started = env.start_job("late job", [&](std::stop_token) { ran = true; });
  EXPECT_FALSE(started.ok());
  EXPECT_EQ(started.error(), "The late job was not started: the app is closing.");
  EXPECT_TRUE(env.wait_idle(std::chrono::seconds(0)));
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace zudoze::host
