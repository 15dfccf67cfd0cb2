/*
 * Carries a page request from its text to its answer: the text is parsed, wrapped in a Call and
 * routed by name. Names starting with "plugin:" stay on the plugin path and are refused there if
 * no handler takes them; other names go to the dispatcher, with a not-found answer when it
 * declines. Plugins exist once set_desktop has been given a desktop, so until then plugin requests
 * are refused.
 */
#include "host/core/host_core.h"

#include <algorithm>

#include "common/thread_pool.h"

namespace zudoze::host {

std::string not_found_text(const std::string& name) { return "Command " + name + " not found"; }

// Pastes json in unchanged, so it has to be serialized JSON already: (true, "3") gives {"ok":3}.
std::string answer_envelope(bool ok, const std::string& json) {
  return std::string(ok ? "{\"ok\":" : "{\"error\":") + json + "}";
}

// Members are built in the order the class declares them: state_ has to stay ahead of hand_off_,
// and both pools ahead of dispatcher_, since the later ones are built from them.
HostCore::HostCore(platform::AppHandle& app, std::function<void()> bring_forward)
    : app_(app),
      hand_off_(state_, *app.events, std::move(bring_forward)),
      workers_(app.env().make_pool(std::max<size_t>(2, app.env().compute_threads()), "zudoze-task")),
      blocking_(app.env().blocking_pool()),
      dispatcher_(std::make_unique<commands::Dispatcher>(workers_, blocking_)) {
  commands::register_all_commands(*dispatcher_);
}

HostCore::~HostCore() = default;

void HostCore::set_desktop(Desktop* desktop) {
  if (desktop) plugins_ = std::make_unique<Plugins>(app_, *desktop);
}

void HostCore::handle_request(const std::string& name, const std::string& body, const CallOrigin& origin,
                              commands::Responder respond) {
  nlohmann::json args;
  bool bytes = false;
  // Parsing an empty text would throw and mark the request as bytes, so it becomes an empty object
  // here.
  if (body.empty()) {
    args = nlohmann::json::object();
  } else {
    try {
      args = nlohmann::json::parse(body);
    } catch (const std::exception&) {
      bytes = true;
    }
  }
  handle_request(name, std::move(args), bytes, origin, std::move(respond));
}

void HostCore::handle_request(const std::string& name, nlohmann::json args, bool bytes, const CallOrigin& origin,
                              commands::Responder respond) {
  commands::Call call(name, std::move(args), &app_, &state_, std::move(respond), bytes);
  if (name.rfind("plugin:", 0) == 0) {
    // As for the dispatcher's commands: a handler's exception becomes the
    // answer, it never reaches the window's message handler.
    try {
      if (plugins_ && plugins_->handle(std::move(call), origin)) return;
    } catch (const std::exception& ex) {
      call.fail(ex.what());
      return;
    } catch (...) {
      call.fail("command " + name + " failed");
      return;
    }
    call.answer(false, dump_json(Json("Command " + name + " not allowed by ACL")));
    return;
  }
  if (dispatcher_->dispatch(std::move(call))) return;
  // The dispatcher released the request unanswered: the framework's answer.
  call.answer(false, dump_json(Json(not_found_text(name))));
}

}  // namespace zudoze::host
