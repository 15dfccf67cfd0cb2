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

// The Secret Service of the desktop session (GNOME Keyring, KWallet, ...),
// with the key files as the fallback when no service answers. A secret
// written to the fallback is still found after a service appears.
class DesktopSecretStore : public SecretStore {
 public:
  explicit DesktopSecretStore(fs::path fallback_dir);
  Result<std::optional<std::string>> load(const std::string& key) override;
  Status store(const std::string& key, const std::string& value) override;
  Status remove(const std::string& key) override;

 private:
  KeyFileSecretStore fallback_;
};

// The store the application uses: the desktop store with its key files in
// "<data_dir>/keys" (also declared in platform/linux.h).
std::unique_ptr<SecretStore> make_secret_store(const fs::path& data_dir);

}  // namespace zudoze::platform
