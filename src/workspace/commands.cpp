// Rows of the command table served by this folder.
#include "commands/dispatcher.h"

namespace zudoze::commands {

void register_workspace_commands(Dispatcher& d) { (void)d; }

}  // namespace zudoze::commands
