// What the window host and the test bridge share: the running app's state
// (AppHandle, OpenState, hand-off), the dispatcher with every built row, the
// framework's plugin commands, and the routing of one request.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "commands/dispatcher.h"
#include "host/core/plugins.h"
#include "platform/platform.h"

namespace zudoze {
class ThreadPool;
}

namespace zudoze::host {

// Product identity the page can ask for.
inline constexpr const char* kProductName = "Zudoze";
inline constexpr const char* kVersion = ZUDOZE_VERSION;
inline constexpr const char* kIdentifier = "com.diridedovu.zudoze";

class HostCore {
 public:
  // `app` must outlive the core; its events sink and main loop are set.
  HostCore(platform::AppHandle& app, std::function<void()> bring_forward);
  ~HostCore();

  // Plugins need the display-bound services; set once before serving.
  void set_desktop(Desktop* desktop);

  // One request from the page. `body` is the request's JSON text; text that
  // is not JSON is treated as a raw bytes payload (which no command
  // accepts). `respond` is called exactly once, from any thread.
  void handle_request(const std::string& name, const std::string& body, const CallOrigin& origin,
                      commands::Responder respond);
  // The same for a request whose arguments are already read (`bytes`: the
  // body was not JSON).
  void handle_request(const std::string& name, nlohmann::json args, bool bytes, const CallOrigin& origin,
                      commands::Responder respond);

  commands::Dispatcher& dispatcher() { return *dispatcher_; }
  app::OpenState& open_state() { return state_; }
  app::HandOff& hand_off() { return hand_off_; }
  Plugins* plugins() { return plugins_.get(); }
  platform::AppHandle& app() { return app_; }

 private:
  platform::AppHandle& app_;
  app::OpenState state_;
  app::HandOff hand_off_;
  std::shared_ptr<ThreadPool> workers_;
  std::shared_ptr<ThreadPool> blocking_;
  std::unique_ptr<commands::Dispatcher> dispatcher_;
  std::unique_ptr<Plugins> plugins_;
};

// "Command <name> not found" as the framework answers an unknown name.
std::string not_found_text(const std::string& name);

// The page's answer to one request: {"ok": <json>} or {"error": <json>}.
std::string answer_envelope(bool ok, const std::string& json);

}  // namespace zudoze::host
