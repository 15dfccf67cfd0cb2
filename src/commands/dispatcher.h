// The command dispatcher: recognises the program's command names, runs each
// command's handler where the command table says (inline on the main loop,
// as a task on the worker pool, or as a job on the blocking pool) and makes
// sure every recognised request is answered exactly once.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

#include "commands/call.h"
#include "commands/command_names.h"

namespace zudoze {
class ThreadPool;
}

namespace zudoze::commands {

using Handler = void (*)(Call&);

class Dispatcher {
 public:
  // `workers` runs asynchronous commands, `blocking` the blocking jobs.
  Dispatcher(std::shared_ptr<ThreadPool> workers, std::shared_ptr<ThreadPool> blocking);
  ~Dispatcher();

  // Routes `name` to `handler`. A name that is not one of the program's
  // commands is a fault of the program: it throws std::logic_error, so a
  // misspelt row stops the start instead of leaving a command unanswered.
  void add(std::string_view name, Handler handler);

  // Handles a request whose name is not a plugin command. Returns false when
  // the name is not recognised (or has no handler yet): the caller answers
  // "Command <name> not found". Otherwise the request is answered, now or
  // from a task.
  bool dispatch(Call&& call);

  bool routed(std::string_view name) const;

 private:
  std::array<Handler, kCommandCount> handlers_{};
  std::shared_ptr<ThreadPool> workers_;
  std::shared_ptr<ThreadPool> blocking_;
};

// Each service adds its rows; defined in the service's own folder.
void register_app_commands(Dispatcher& d);
void register_workspace_commands(Dispatcher& d);
void register_backup_commands(Dispatcher& d);
void register_sync_commands(Dispatcher& d);
void register_google_commands(Dispatcher& d);
void register_drive_commands(Dispatcher& d);
void register_mobile_commands(Dispatcher& d);
void register_ext_vault_commands(Dispatcher& d);
void register_mobile_export_commands(Dispatcher& d);
// Rows that need the desktop (native PDF export) are added by the window host.
void register_pdf_commands(Dispatcher& d);

// Every row of the command table that is built.
void register_all_commands(Dispatcher& d);

}  // namespace zudoze::commands
