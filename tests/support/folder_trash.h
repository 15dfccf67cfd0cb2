// A trash for tests: moves each item into one folder under a numbered name and
// remembers where it came from, so a test can tell what was trashed and with
// which content.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "common/fs.h"
#include "platform/platform.h"

namespace zudoze::testing {

class FolderTrash : public platform::Trash {
 public:
  explicit FolderTrash(std::filesystem::path dir) : dir_(std::move(dir)) {}

  Status trash(const std::filesystem::path& path) override {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) return err(os_error_text(ec));
    std::filesystem::path to = dir_ / std::to_string(next_.fetch_add(1));
    std::filesystem::rename(path, to, ec);
    if (ec) return err(os_error_text(ec));
    std::lock_guard<std::mutex> g(mu_);
    origins_[to] = path;
    return {};
  }

  // Trashed item -> the path it had.
  std::map<std::filesystem::path, std::filesystem::path> items() {
    std::lock_guard<std::mutex> g(mu_);
    return origins_;
  }
  // Every trashed file: the path it had and its content.
  std::vector<std::pair<std::filesystem::path, std::string>> contents() {
    std::vector<std::pair<std::filesystem::path, std::string>> out;
    for (auto& [to, from] : items())
      if (auto r = read_file(to); r.ok()) out.emplace_back(from, r.value());
    return out;
  }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::atomic<uint64_t> next_{0};
  std::mutex mu_;
  std::map<std::filesystem::path, std::filesystem::path> origins_;
};

}  // namespace zudoze::testing
