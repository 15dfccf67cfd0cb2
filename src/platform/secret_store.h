// The Linux secret stores: the desktop's Secret Service (through libsecret)
// where one answers, else files readable only by the user.
#pragma once

#include <filesystem>
#include <memory>

#include "platform/platform.h"

namespace zudoze::platform {

// One file per secret in a private folder (0700), each file 0600, replaced
// atomically. Names are limited to letters, digits, ".", "-" and "_".
class KeyFileSecretStore : public SecretStore {
 public:
  explicit KeyFileSecretStore(fs::path dir);
  Result<std::optional<std::string>> load(const std::string& key) override;
  Status store(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;

 private:
  Result<fs::path> path_of(const std::string& key, bool create_dir);
  fs::path dir_;
};

// The answer of every secret operation while the desktop's keyring stays
// locked (the unlock prompt was dismissed or could not be shown).
inline constexpr const char* kKeyringLocked = "The keyring is locked. Unlock it and try again.";
// The answer while no Secret Service answers for a secret that this data
// folder keeps in one: "nothing stored" would be a lie that leads to, say, a
// backup written without its password.
inline constexpr const char* kKeyringUnreachable =
    "The keyring does not answer. Start it (or log in again) and try again.";

// The Secret Service of the desktop session (GNOME Keyring, KWallet, ...),
// with the key files as the fallback only when no service answers at all: a
// service that is locked, dismisses its prompt or fails gives an error and
// nothing is written in the clear. Each entry carries the data folder's tag,
// so two data folders never share a secret. A secret written to the fallback
// is taken into the service once one answers. A secret kept in the service
// leaves a mark (no secret in it) beside the key files; while the mark is
// there and no service answers, reading, writing or removing that secret
// fails with kKeyringUnreachable rather than fall back.
class DesktopSecretStore : public SecretStore {
 public:
  // `folder` tags this data folder's entries. With `read_untagged`, an entry
  // written before entries were tagged is taken over once per key.
  DesktopSecretStore(fs::path fallback_dir, std::string folder, bool read_untagged);
  Result<std::optional<std::string>> load(const std::string& key) override;
  Status store(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;

 private:
  bool untagged_done(const std::string& key) const;
  void mark_untagged_done(const std::string& key);
  fs::path in_service_mark(const std::string& key) const;
  bool kept_in_service(const std::string& key) const;
  void mark_kept_in_service(const std::string& key, bool kept);

  fs::path fallback_dir_;
  KeyFileSecretStore fallback_;
  std::string folder_;
  bool read_untagged_;
};

// The tag of a data folder's keyring entries: a digest of its absolute path.
std::string secret_folder_tag(const fs::path& data_dir);

// The store the application uses: the desktop store with its key files in
// "<data_dir>/keys". Only the installed
// build's own data folder takes over entries written before they were tagged,
// so a development build never picks up the user's secrets.
std::unique_ptr<SecretStore> make_secret_store(const fs::path& data_dir, bool read_untagged = false);

}  // namespace zudoze::platform
