// Rows of the command table served by this folder.
#include <optional>
#include <system_error>

#include "commands/dispatcher.h"
#include "common/fs.h"
#include "sync/folder_store.h"
#include "sync/sync_run.h"

namespace zudoze::commands {

namespace {

// The folder as the file system resolves it: links followed as far as the
// path exists, "." and ".." gone.
fs::path resolved(const std::string& text) {
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(text), ec);
  if (ec) p = fs::path(text);
  fs::path real = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : real).lexically_normal();
}

// Whether `inner` is `outer` or lies below it, by whole components.
bool within(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // the empty last part of "a/b/"
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// A shared folder inside the local one would be copied into itself on
// every run (".../zudoze/kb/.../zudoze/kb/..."), and a local folder inside
// the shared one into the shared side: the message, or none.
std::optional<std::string> nested_folders(const std::string& local_root, const std::string& remote_root) {
  const fs::path local = resolved(local_root), remote = resolved(remote_root);
  const bool remote_inside = within(remote, local), local_inside = within(local, remote);
  if (remote_inside && local_inside) return "Hub folder and KB folder must be different.";
  if (remote_inside) return "The sync folder is inside the Knowledge Base folder. Pick a folder outside it.";
  if (local_inside) return "The Knowledge Base folder is inside the sync folder. Pick a different sync folder.";
  return std::nullopt;
}

void h_sync_folders(Call& c) {
  sync::SyncRequest req;
  std::string remote_root;
  if (!c.text("module", req.module) || !c.text("localRoot", req.local_root) || !c.text("remoteRoot", remote_root) ||
      !c.text("device", req.device) || !c.texts("hold", req.hold) || !c.opt_count("parallel", req.parallel) ||
      !c.opt_flag("confirmMassDelete", req.confirm_mass_delete))
    return;
  if (auto nested = nested_folders(req.local_root, remote_root)) return c.fail(*nested);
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
