/*
 * Passes one dispatcher to each service's registration function in turn; an exception from one
 * leaves the services after it unregistered.
 */
#include "commands/dispatcher.h"

namespace zudoze::commands {

void register_all_commands(Dispatcher& d) {
  register_app_commands(d);
  register_workspace_commands(d);
  register_backup_commands(d);
  register_sync_commands(d);
  register_google_commands(d);
  register_drive_commands(d);
  register_mobile_commands(d);
  register_ext_vault_commands(d);
  register_mobile_export_commands(d);
}

}  // namespace zudoze::commands
