// Rows of the command table served by this folder.
#include <system_error>

#include "commands/dispatcher.h"
#include "common/fs.h"
#include "sync/folder_store.h"
#include "sync/sync_run.h"

namespace zudoze::commands {

namespace {

void h_sync_folders(Call& c) {
  sync::SyncRequest req;
  std::string remote_root;
  if (!c.text("module", req.module) || !c.text("localRoot", req.local_root) || !c.text("remoteRoot", remote_root) ||
      !c.text("device", req.device) || !c.texts("hold", req.hold) || !c.opt_count("parallel", req.parallel) ||
      !c.opt_flag("confirmMassDelete", req.confirm_mass_delete))
    return;
  req.remote_id = remote_root;
  auto local = std::make_unique<sync::FolderStore>(req.local_root,
                                                   sync::folder_hash_cache_path(c.app().data_dir, req.local_root));
  local->trash_deletions(c.app().trash);
  auto open_remote = [remote_root, cache = sync::folder_hash_cache_path(
                                       c.app().data_dir, remote_root)]() -> Result<std::unique_ptr<sync::SyncStore>> {
    std::error_code ec;
    std::filesystem::create_directories(remote_root, ec);
    if (ec) return err("Could not create " + remote_root + ": " + os_error_text(ec));
    return std::unique_ptr<sync::SyncStore>(std::make_unique<sync::FolderStore>(remote_root, cache));
  };
  sync::start_sync_run(c.app(), std::move(req), std::move(local), std::move(open_remote));
  c.reply_null();
}

void h_read_sync_diag(Call& c) { c.reply_json(Json(sync::read_sync_diag(c.app().data_dir))); }

void h_clear_sync_diag(Call& c) {
  sync::clear_sync_diag(c.app().data_dir);
  c.reply_null();
}

}  // namespace

void register_sync_commands(Dispatcher& d) {
  d.add("sync_folders", &h_sync_folders);
  d.add("read_sync_diag", &h_read_sync_diag);
  d.add("clear_sync_diag", &h_clear_sync_diag);
}

}  // namespace zudoze::commands
