// The test bridge: serves the built page on 127.0.0.1 and runs the real
// dispatcher and services over HTTP, so that browser tests and scripts drive
// the same native commands as the window. Built for tests only.
//
// Protocol: the first line printed is
//   bridge listening on http://127.0.0.1:PORT token TOKEN
// POST /invoke/<command> (JSON arguments as the body, Authorization: Bearer
// TOKEN) answers {"ok": value} or {"error": value}; GET /events streams
// server-sent events {"event", "payload"}; requests without the token get 401.
#include <httplib.h>

#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

#include "common/base64.h"
#include "common/fs.h"
#include "common/inside_root.h"
#include "common/thread_pool.h"
#include "crypto/crypto.h"
#include "host/core/host_core.h"
#include "host/core/static_files.h"
#include "platform/linux.h"
#include "platform/secret_store.h"

#include "host/core/test_desktop.h"

namespace fs = std::filesystem;
using namespace zudoze;

namespace {

// The bridge's "main thread": every request is dispatched here, one at a
// time, as the window's main loop does.
class QueueLoop : public platform::MainLoop {
 public:
  void post(std::function<void()> fn) override { thread_.post(std::move(fn)); }

 private:
  ThreadPool thread_{1, "main"};
};

// Events go to every open /events stream.
class SseHub : public platform::EventSink {
 public:
  struct Subscriber {
    std::mutex mu;
    std::condition_variable cv;
    std::deque<std::string> queue;
    bool closed = false;
  };

  void emit(const std::string& event, Json payload) override {
    Json msg = Json::object();
    msg["event"] = event;
    msg["payload"] = std::move(payload);
    std::string line = "data: " + dump_json(msg) + "\n\n";
    std::lock_guard lock(mu_);
    for (auto& s : subs_) {
      std::lock_guard l2(s->mu);
      s->queue.push_back(line);
      s->cv.notify_all();
    }
  }
  std::shared_ptr<Subscriber> subscribe() {
    auto s = std::make_shared<Subscriber>();
    std::lock_guard lock(mu_);
    subs_.push_back(s);
    return s;
  }
  void unsubscribe(const std::shared_ptr<Subscriber>& s) {
    std::lock_guard lock(mu_);
    std::erase(subs_, s);
  }
  void close_all() {
    std::lock_guard lock(mu_);
    for (auto& s : subs_) {
      std::lock_guard l2(s->mu);
      s->closed = true;
      s->cv.notify_all();
    }
  }

 private:
  std::mutex mu_;
  std::vector<std::shared_ptr<Subscriber>> subs_;
};

// No program is ever started from a test: launches are recorded instead.
class RecordingLauncher : public platform::Launcher {
 public:
  Status open_uri(const std::string& uri) override { return record("open_uri", uri); }
  Status open_path(const fs::path& path) override { return record("open_path", path.string()); }
  Status reveal(const fs::path& path) override { return record("reveal", path.string()); }
  Json launched() {
    std::lock_guard lock(mu_);
    return log_;
  }

 private:
  Status record(const char* kind, const std::string& target) {
    std::lock_guard lock(mu_);
    log_.push_back(Json::array({kind, target}));
    return {};
  }
  std::mutex mu_;
  Json log_ = Json::array();
};

std::string random_token() {
  auto hex = crypto::random_hex(24);
  if (!hex) {
    std::cerr << "no random source for the bridge token\n";
    std::exit(1);
  }
  return *hex;
}

bool constant_time_equal(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
  return d == 0;
}

std::string cookie_token(const httplib::Request& req) {
  auto cookie = req.get_header_value("Cookie");
  const std::string key = "zudoze_bridge=";
  size_t pos = cookie.find(key);
  if (pos == std::string::npos) return {};
  size_t end = cookie.find(';', pos);
  return cookie.substr(pos + key.size(), end == std::string::npos ? std::string::npos : end - pos - key.size());
}

// The HTTP library compresses bodies of a few exact content types when the
// browser accepts it, which costs seconds on large notes and scripts for
// nothing on loopback: the same types with a charset are left alone.
std::string loopback_type(std::string type) {
  if (type.rfind("text/javascript", 0) == 0) return "application/javascript; charset=utf-8";
  if (type == "application/json") return "application/json; charset=utf-8";
  return type;
}

int usage() {
  std::cerr << "usage: zudoze-test-bridge [--port N] [--data-dir DIR] [--dist DIR] [FILE|LINK]...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  fs::path data_dir, dist = "dist";
  std::vector<std::string> app_args{"zudoze"};
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--port" || a == "--data-dir" || a == "--dist") && i + 1 < argc) {
      std::string v = argv[++i];
      if (a == "--port")
        port = std::atoi(v.c_str());
      else if (a == "--data-dir")
        data_dir = v;
      else
        dist = v;
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.rfind("--", 0) == 0) {
      return usage();
    } else {
      break;
    }
  }
  for (; i < argc; ++i) app_args.push_back(argv[i]);
  if (data_dir.empty()) data_dir = platform::default_data_dir(true);
  if (auto made = create_private_dir(data_dir); !made.ok()) std::cerr << made.error() << std::endl;

  const std::string token = random_token();
  QueueLoop loop;
  SseHub hub;
  RecordingLauncher launcher;
  host::MemoryClipboard clipboard;
  auto trash = platform::make_desktop_trash();
  auto secrets = platform::make_secret_store(data_dir);

  Env env;
  platform::AppHandle app;
  app.environment = &env;
  app.data_dir = data_dir;
  app.args = app_args;
  app.events = &hub;
  app.main_loop = &loop;
  app.trash = trash.get();
  app.launcher = &launcher;
  app.clipboard = &clipboard;
  app.secrets = secrets.get();
  app.settings = platform::NativeSettings::load(data_dir);

  host::HostCore core(app, {});
  host::TestDesktop desktop(&hub);
  core.set_desktop(&desktop);
  core.hand_off().scan_startup_args(app_args);

  httplib::Server server;
  auto authorised = [&](const httplib::Request& req) {
    auto h = req.get_header_value("Authorization");
    return h.rfind("Bearer ", 0) == 0 && constant_time_equal(h.substr(7), token);
  };

  server.Post(R"(/invoke/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    std::string name = httplib::detail::decode_url(req.matches[1], false);
    auto answer = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto done = answer->get_future();
    loop.post([&core, name, body = req.body, answer] {
      core.handle_request(name, body, host::CallOrigin{}, [answer](bool ok, std::string json) {
        answer->set_value({ok, std::move(json)});
      });
    });
    auto [ok, json] = done.get();
    res.set_content(host::answer_envelope(ok, json), loopback_type("application/json"));
  });

  server.Get("/events", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    auto sub = hub.subscribe();
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [sub, first = true](size_t, httplib::DataSink& sink) mutable {
          if (first) {
            // Tells the client the stream is open: events from here on reach it.
            first = false;
            std::string hello = ": open\n\n";
            return sink.write(hello.data(), hello.size());
          }
          std::unique_lock lock(sub->mu);
          sub->cv.wait_for(lock, std::chrono::seconds(15), [&] { return sub->closed || !sub->queue.empty(); });
          if (sub->closed) return false;
          if (sub->queue.empty()) {
            std::string ping = ": ping\n\n";
            return sink.write(ping.data(), ping.size());
          }
          while (!sub->queue.empty()) {
            std::string line = std::move(sub->queue.front());
            sub->queue.pop_front();
            if (!sink.write(line.data(), line.size())) return false;
          }
          return true;
        },
        [&hub, sub](bool) { hub.unsubscribe(sub); });
  });

  // Test controls for page flows.
  server.Post("/test/emit", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    auto j = parse_json_strict(req.body);
    if (!j || !j->is_object() || !j->contains("event")) {
      res.status = 400;
      return;
    }
    hub.emit((*j)["event"].get<std::string>(), j->value("payload", Json(nullptr)));
    res.set_content("{}", "application/json");
  });
  server.Post("/test/dialog", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    auto j = parse_json_strict(req.body);
    if (!j) {
      res.status = 400;
      return;
    }
    desktop.queue_dialog_answer(nlohmann::json::parse(dump_json(*j)));
    res.set_content("{}", "application/json");
  });
  server.Post("/test/clipboard", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    auto j = parse_json_strict(req.body);
    if (!j || !j->is_object()) {
      res.status = 400;
      return;
    }
    if (j->contains("text")) (void)clipboard.write_text(j->value("text", std::string()));
    if (j->contains("html")) clipboard.set_html(j->value("html", std::string()));
    if (j->contains("image")) {
      const auto& image = (*j)["image"];
      Result<std::string> bytes = err("no image");
      if (image.is_object()) bytes = base64_decode(image.value("base64", std::string()));
      if (!bytes) {
        res.status = 400;
        return;
      }
      clipboard.set_image(platform::ClipboardImage{image.value("mime", std::string("image/png")), *bytes});
    }
    res.set_content("{}", "application/json");
  });
  // A later launch of the program with these arguments (program path first).
  server.Post("/test/second-instance", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    auto j = parse_json_strict(req.body);
    if (!j || !j->is_object() || !(*j)["args"].is_array()) {
      res.status = 400;
      return;
    }
    std::vector<std::string> args;
    for (auto& a : (*j)["args"])
      if (a.is_string()) args.push_back(a.get<std::string>());
    std::string cwd = j->value("cwd", std::string());
    std::promise<void> done;
    loop.post([&] {
      core.hand_off().on_second_instance(args, cwd);
      done.set_value();
    });
    done.get_future().wait();
    res.set_content("{}", "application/json");
  });
  server.Get("/test/launched", [&](const httplib::Request& req, httplib::Response& res) {
    if (!authorised(req)) {
      res.status = 401;
      return;
    }
    res.set_content(dump_json(launcher.launched()), "application/json");
  });

  // Local files as addresses the page can fetch (the window's "asset:"
  // scheme). The page's cookie carries the token: an <img> sends no header.
  server.Get(R"(/asset/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    if (!constant_time_equal(cookie_token(req), token) && !authorised(req)) {
      res.status = 401;
      return;
    }
    std::string path = httplib::detail::decode_url(req.matches[1], false);
    if (path.empty() || path[0] != '/') path = "/" + path;
    // As the window's scheme: a file a note names must really lie in its root.
    const std::string root = req.has_param("root") ? req.get_param_value("root") : "";
    if (!root.empty() && root[0] != '/') {
      res.status = 404;
      return;
    }
    auto data = read_inside_root(path, root);
    if (!data) {
      res.status = 404;
      return;
    }
    res.set_content(std::move(*data), loopback_type(host::mime_type_for(path)));
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    std::string rel = httplib::detail::decode_url(req.path, false);
    if (rel == "/" || rel.empty()) rel = "/index.html";
    if (!is_safe_relative(rel.substr(1))) {
      res.status = 404;
      return;
    }
    auto data = read_file(dist / rel.substr(1));
    if (!data) {
      res.status = 404;
      return;
    }
    if (rel == "/index.html") {
      *data = host::inject_bridge_script(*data, token);
      res.set_header("Set-Cookie", "zudoze_bridge=" + token + "; Path=/; HttpOnly; SameSite=Strict");
      res.set_header("Cache-Control", "no-store");
    }
    res.set_content(std::move(*data), loopback_type(host::mime_type_for(rel)));
  });

  int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1) : server.bind_to_any_port("127.0.0.1");
  if (bound <= 0) {
    std::cerr << "bridge could not listen on 127.0.0.1\n";
    return 1;
  }
  // A page of another name that resolves to loopback (DNS rebinding) must
  // not be served the page that carries the token, nor anything else: only
  // requests addressed to this port on loopback by name or number.
  const std::string by_number = "127.0.0.1:" + std::to_string(bound), by_name = "localhost:" + std::to_string(bound);
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
    const std::string host = req.get_header_value("Host");
    if (host == by_number || host == by_name) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 421;
    res.set_content("Misdirected request", "text/plain");
    return httplib::Server::HandlerResponse::Handled;
  });
  std::cout << "bridge listening on http://127.0.0.1:" << bound << " token " << token << std::endl;

  static httplib::Server* g_server = &server;
  std::signal(SIGTERM, [](int) { g_server->stop(); });
  std::signal(SIGINT, [](int) { g_server->stop(); });
  server.listen_after_bind();
  // As the window does: the jobs still running stop before the state goes.
  env.request_stop();
  if (!env.wait_idle(std::chrono::seconds(10))) {
    std::cerr << "bridge: " << env.running_jobs() << " job(s) did not stop in time" << std::endl;
    std::_Exit(1);
  }
  hub.close_all();
  return 0;
}
