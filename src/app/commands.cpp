// Rows of the command table served by this folder.
#include "commands/dispatcher.h"

namespace zudoze::commands {

void register_app_commands(Dispatcher& d) { (void)d; }

}  // namespace zudoze::commands
