// Rows of the command table for the mobile workspace and its trash.
#include "commands/dispatcher.h"

namespace zudoze::commands {

void register_mobile_commands(Dispatcher& d) { (void)d; }

}  // namespace zudoze::commands
