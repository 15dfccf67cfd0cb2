#include "commands/dispatcher.h"

#include <stdexcept>
#include <string>

#include "common/env.h"
#include "common/thread_pool.h"

namespace zudoze::commands {

Dispatcher::Dispatcher(std::shared_ptr<ThreadPool> workers, std::shared_ptr<ThreadPool> blocking)
    : workers_(std::move(workers)), blocking_(std::move(blocking)) {}

Dispatcher::~Dispatcher() = default;

void Dispatcher::add(std::string_view name, Handler handler) {
  int i = find_command(name);
  if (i < 0) throw std::logic_error("no command row is named " + std::string(name));
  handlers_[static_cast<size_t>(i)] = handler;
}

bool Dispatcher::routed(std::string_view name) const {
  int i = find_command(name);
  return i >= 0 && handlers_[static_cast<size_t>(i)] != nullptr;
}

bool Dispatcher::dispatch(Call&& call) {
  const int i = find_command(call.name());
  if (i < 0) return false;
  Handler h = handlers_[static_cast<size_t>(i)];
  if (!h) return false;  // not built yet: the framework's not-found answer
  const RunsOn where = kCommands[static_cast<size_t>(i)].runs_on;
  if (where == RunsOn::Main) {
    const UseEnv use(call.env());
    try {
      h(call);
    } catch (const std::exception& ex) {
      call.fail(ex.what());
    } catch (...) {
      call.fail("command " + call.name() + " failed");
    }
    return true;
  }
  // Tasks: the call moves to the pool; its answer travels back to the main
  // loop through the responder the host gave it.
  auto& pool = where == RunsOn::Pool ? blocking_ : workers_;
  auto owned = std::make_shared<Call>(std::move(call));
  // A handler opens files through its app's Env, on whichever thread it runs.
  pool->post([owned, h] {
    const UseEnv use(owned->env());
    try {
      h(*owned);
    } catch (const std::exception& ex) {
      owned->fail(ex.what());
    } catch (...) {
      owned->fail("the blocking job of " + owned->name() + " ended abnormally");
    }
  });
  return true;
}

}  // namespace zudoze::commands
