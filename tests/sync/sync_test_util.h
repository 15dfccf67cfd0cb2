// Small helpers shared by the sync tests: a fresh temporary folder and a
// store that records and fails chosen operations.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "support/temp_dir.h"
#include "sync/folder_store.h"

namespace zudoze::sync::testing {

namespace fs = std::filesystem;

// Memory-backed where it can be: the runs flush every file they write.
class TempDir : public zudoze::testing::TempDir {
 public:
  TempDir() : zudoze::testing::TempDir("zudoze-sync-test", zudoze::testing::TempPlace::Memory) {}
};

// A folder store whose operations can be made to fail by name
// ("list", "read", "read_optional", "write", "remove", "list_locks",
// "write_lock", "remove_lock"), optionally only for one path.
class HookedStore : public FolderStore {
 public:
  using FolderStore::FolderStore;
  // The value is the error text that the failing call returns. A key of "write:a.md" hits that one
  // path, while a plain "write" hits every path. An entry stays in force until the test erases it,
  // so the failure repeats on each call.
  std::map<std::string, std::string> fail;  // op or "op:path" -> error text
  // Runs ahead of the lookup and outside mu_, so a hook may edit `fail` to decide the very call it
  // is told about, or call the store again, without deadlocking on that mutex.
  std::function<void(const std::string& op, const std::string& path)> before;

  Result<std::vector<StoreEntry>> list() override {
    if (auto e = check("list", "")) return err(*e);
    return FolderStore::list();
  }
  Result<std::string> read(const std::string& p) override {
    if (auto e = check("read", p)) return err(*e);
    return FolderStore::read(p);
  }
  // Looked up under its own name, so an entry for "read" isn't matched by this check.
  Result<std::optional<std::string>> read_optional(const std::string& p) override {
    if (auto e = check("read_optional", p)) return err(*e);
    return FolderStore::read_optional(p);
  }
  Status write(const std::string& p, std::string_view b) override {
    if (auto e = check("write", p)) return err(*e);
    return FolderStore::write(p, b);
  }
  // Shares the name "write" with write and write_chunks_if, so one entry fails all three. The
  // error returns before the FolderStore code runs, so the folder isn't touched.
  Result<bool> write_if(const std::string& p, std::string_view b, const Expected& x) override {
    if (auto e = check("write", p)) return err(*e);
    return FolderStore::write_if(p, b, x);
  }
  // Only the opening can be made to fail, as "read"; chunks later taken from the returned reader
  // don't pass through check.
  Result<std::unique_ptr<ChunkReader>> open_chunks(const std::string& p) override {
    if (auto e = check("read", p)) return err(*e);
    return FolderStore::open_chunks(p);
  }
  Result<bool> write_chunks_if(const std::string& p, ChunkReader& from, const Expected& x, std::string& hash) override {
    if (auto e = check("write", p)) return err(*e);
    return FolderStore::write_chunks_if(p, from, x, hash);
  }
  Result<bool> remove_if(const std::string& p, const Expected& x) override {
    if (auto e = check("remove", p)) return err(*e);
    return FolderStore::remove_if(p, x);
  }
  Result<std::vector<LockFile>> list_locks() override {
    if (auto e = check("list_locks", "")) return err(*e);
    return FolderStore::list_locks();
  }
  Status write_lock(const std::string& t) override {
    if (auto e = check("write_lock", "")) return err(*e);
    return FolderStore::write_lock(t);
  }
  // The id isn't handed to check, so a hook sees an empty path and a failure can't be limited to
  // one lock.
  Status remove_lock(const std::string& id) override {
    if (auto e = check("remove_lock", "")) return err(*e);
    return FolderStore::remove_lock(id);
  }

 private:
  std::optional<std::string> check(const std::string& op, const std::string& path) {
    if (before) before(op, path);
    std::lock_guard<std::mutex> g(mu_);
    // The key with the path is tried first: with both "write" and "write:a.md" set, a.md gets its
    // own text and other paths get the general one.
    if (auto it = fail.find(op + ":" + path); it != fail.end()) return it->second;
    if (auto it = fail.find(op); it != fail.end()) return it->second;
    return std::nullopt;
  }
  std::mutex mu_;
};

inline void put(const fs::path& file, const std::string& content) {
  // fopen creates the file but not its folders, so they have to exist first.
  fs::create_directories(file.parent_path());
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
}

inline std::string get(const fs::path& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  // A file that can't be opened reads as this text, so a test can compare for absence without a
  // separate check.
  if (!f) return "<missing>";
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

}  // namespace zudoze::sync::testing
