// An Env that notes the name of every file opened through it and refuses the
// names it was told to, as the system would ("Permission denied"): what a
// test hands a service to see or stop what the service opens.
#pragma once

#include <cerrno>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/env.h"

namespace zudoze::testing {

class WatchingEnv : public Env {
 public:
  explicit WatchingEnv(std::set<std::string> refused = {})
      : refuses_([refused = std::move(refused)](const std::string& name) { return refused.count(name) > 0; }) {}
  explicit WatchingEnv(std::function<bool(const std::string& name)> refuses) : refuses_(std::move(refuses)) {}

  UniqueFd open(const std::filesystem::path& path, int flags, unsigned mode) override {
    if (!admit(path.filename().string())) return refuse();
    return Env::open(path, flags, mode);
  }
  UniqueFd open_at(int dir_fd, const char* name, int flags, unsigned mode) override {
    if (!admit(name)) return refuse();
    return Env::open_at(dir_fd, name, flags, mode);
  }

  // The last component of every name asked for, in order, refused ones too.
  std::vector<std::string> opened() const {
    std::lock_guard lock(mu_);
    return opened_;
  }

 private:
  bool admit(const std::string& name) {
    std::lock_guard lock(mu_);
    opened_.push_back(name);
    return !refuses_(name);
  }
  static UniqueFd refuse() {
    errno = EACCES;
    return UniqueFd();
  }

  mutable std::mutex mu_;
  std::function<bool(const std::string&)> refuses_;
  std::vector<std::string> opened_;
};

}  // namespace zudoze::testing
