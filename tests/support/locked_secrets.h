// A secret store in front of another that, while `locked`, answers every call
// as a desktop keyring does whose unlock prompt was dismissed.
#pragma once

#include "platform/secret_store.h"

namespace zudoze::testing {

class LockableSecrets : public platform::SecretStore {
 public:
  explicit LockableSecrets(platform::SecretStore* inner) : inner_(inner) {}
  Result<std::optional<std::string>> load(const std::string& key) override {
    if (locked) return err(platform::kKeyringLocked);
    return inner_->load(key);
  }
  Status store(const std::string& key, const std::string& value) override {
    if (locked) return err(platform::kKeyringLocked);
    return inner_->store(key, value);
  }
  Status remove(const std::string& key) override {
    if (locked) return err(platform::kKeyringLocked);
    return inner_->remove(key);
  }
  bool locked = false;

 private:
  platform::SecretStore* inner_;
};

}  // namespace zudoze::testing
