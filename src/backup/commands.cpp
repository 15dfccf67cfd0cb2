// Rows of the command table served by this folder.
#include "backup/backup.h"
#include "backup/envelope.h"
#include "commands/dispatcher.h"

namespace zudoze::commands {
namespace {

// The dispatcher already runs these on the blocking pool.
void h_backup_write(Call& c) {
  // An absent or null kbRoot, password or keep leaves its optional empty and the handler goes on,
  // while target and manifest must be strings. So write_backup can tell a `keep` of 0 from no
  // `keep` at all.
  std::string target, manifest;
  std::optional<std::string> kb_root, password;
  std::optional<uint64_t> keep;
  if (!c.text("target", target) || !c.text("manifest", manifest) || !c.opt_text("kbRoot", kb_root) ||
      !c.opt_text("password", password) || !c.opt_count("keep", keep))
    return;
  c.reply(backup::write_backup(target, manifest, kb_root, password, keep));
}

void h_backup_read(Call& c) {
  std::string path;
  std::optional<std::string> password;
  if (!c.text("path", path) || !c.opt_text("password", password)) return;
  c.reply(backup::read_backup(path, password));
}

void h_backup_restore_kb(Call& c) {
  std::string path, target;
  std::optional<std::string> password;
  if (!c.text("path", path) || !c.opt_text("password", password) || !c.text("target", target)) return;
  c.reply(backup::restore_backup_kb(path, password, target));
}

void h_backup_encrypt(Call& c) {
  std::string plaintext, password;
  if (!c.text("plaintext", plaintext) || !c.text("password", password)) return;
  c.reply(backup::encrypt_envelope(plaintext, password));
}

void h_backup_decrypt(Call& c) {
  // An array of the nine values is a valid form of the record too; every
  // value but an object goes straight to the record's reader, which judges it.
  nlohmann::json raw;
  const auto& args = c.args();
  // The order of the tests matters: indexing a const JSON value by key needs an object that holds
  // the key. With `envelope: null` the value goes to the reader, which refuses it as "invalid
  // type: null, expected struct EncryptedBackup"; a missing key falls through to record(), which
  // answers that failure itself.
  if (args.is_object() && args.contains("envelope") && !args["envelope"].is_object()) {
    raw = args["envelope"];
  } else if (!c.record("envelope", raw)) {
    return;
  }
  auto envelope = backup::read_encrypted_backup(raw);
  // The envelope is judged before the password is read, so a request wrong in both reports the
  // envelope. The reader only returns its reason, hence the explicit answer here.
  if (!envelope) return c.record_failed("envelope", envelope.error());
  std::string password;
  if (!c.text("password", password)) return;
  // No round limit is passed, so kMaxEnvelopeIterations applies.
  c.reply(backup::decrypt_envelope(*envelope, password));
}

void h_backup_passphrase(Call& c) { c.reply(backup::new_passphrase()); }

// The automatic backup's password must be usable without asking, so it lives in
// the user's secret store (as the Google connection's key does), never in page
// storage. An empty password removes it.
constexpr const char* kAutoBackupSecret = "autobackup-passphrase";

void h_autobackup_secret_get(Call& c) {
  auto* secrets = c.app().secrets;
  // The store pointer can be null, so it has to be tested before any use.
  if (!secrets) return c.fail("No protected storage is available for the backup password.");
  auto stored = secrets->load(kAutoBackupSecret);
  if (!stored) return c.fail(stored.error());
  // A secret that was never stored is answered as an empty string rather than null, which matches
  // the setter, where an empty string means none.
  c.reply_json(Json(stored->value_or("")));
}

void h_autobackup_secret_set(Call& c) {
  std::string passphrase;
  if (!c.text("passphrase", passphrase)) return;
  auto* secrets = c.app().secrets;
  if (!secrets) return c.fail("No protected storage is available for the backup password.");
  // Storing an empty string is never attempted: it selects remove(), so the getter afterwards has
  // one way to say that no password is set.
  c.reply(passphrase.empty() ? secrets->remove(kAutoBackupSecret) : secrets->store(kAutoBackupSecret, passphrase));
}

void h_kb_backup_zip(Call& c) {
  std::string root, folder, filename;
  // The zero is only a starting value. count() demands the key, so a 0 that reaches the call below
  // was sent by the page.
  uint64_t keep = 0;
  if (!c.text("root", root) || !c.text("backupFolder", folder) || !c.text("filename", filename) ||
      !c.count("keep", keep))
    return;
  c.reply(backup::kb_backup_zip(root, folder, filename, keep));
}

void h_kb_restore_zip(Call& c) {
  std::string zip_path, target;
  if (!c.text("zipPath", zip_path) || !c.text("targetFolder", target)) return;
  c.reply(backup::kb_restore_zip(zip_path, target));
}

void h_kb_list_backups(Call& c) {
  std::string folder;
  if (!c.text("backupFolder", folder)) return;
  c.reply(backup::kb_list_backups(folder));
}

void h_list_backup_files(Call& c) {
  std::string folder;
  if (!c.text("folder", folder)) return;
  c.reply(backup::list_backup_files(folder));
}

void h_write_rotating_backup(Call& c) {
  std::string folder, filename, content;
  uint64_t keep = 0;
  if (!c.text("folder", folder) || !c.text("filename", filename) || !c.text("content", content) ||
      !c.count("keep", keep))
    return;
  c.reply(backup::write_rotating_backup(folder, filename, content, keep));
}

}  // namespace

// The names must equal the rows of kCommands byte for byte, since find_command compares them that
// way. That table also says where each runs: of these thirteen, the write, read, restore_kb,
// encrypt and decrypt commands of `backup_` are marked Pool and the others Main.
void register_backup_commands(Dispatcher& d) {
  d.add("backup_write", &h_backup_write);
  d.add("backup_read", &h_backup_read);
  d.add("backup_restore_kb", &h_backup_restore_kb);
  d.add("backup_encrypt", &h_backup_encrypt);
  d.add("backup_decrypt", &h_backup_decrypt);
  d.add("backup_passphrase", &h_backup_passphrase);
  d.add("autobackup_secret_get", &h_autobackup_secret_get);
  d.add("autobackup_secret_set", &h_autobackup_secret_set);
  d.add("kb_backup_zip", &h_kb_backup_zip);
  d.add("kb_restore_zip", &h_kb_restore_zip);
  d.add("kb_list_backups", &h_kb_list_backups);
  d.add("list_backup_files", &h_list_backup_files);
  d.add("write_rotating_backup", &h_write_rotating_backup);
}

}  // namespace zudoze::commands
