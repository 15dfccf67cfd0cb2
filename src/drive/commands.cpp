// Rows of the command table served by this folder: the Drive sync.
#include "commands/dispatcher.h"
#include "drive/drive_sync.h"

namespace zudoze::commands {
namespace {

void h_drive_sync(Call& c) {
  drive::DriveSyncArgs a;
  if (!c.text("module", a.module) || !c.text("localRoot", a.local_root) || !c.text("driveFolder", a.drive_folder) ||
      !c.text("device", a.device) || !c.texts("hold", a.hold) || !c.opt_count("parallel", a.parallel) ||
      !c.opt_flag("confirmMassDelete", a.confirm_mass_delete))
    return;
  drive::start_drive_sync(c.app(), std::move(a));
  c.reply_null();
}

}  // namespace

void register_drive_commands(Dispatcher& d) { d.add("drive_sync", &h_drive_sync); }

}  // namespace zudoze::commands
