/*
 * Implements the SyncStore operations that can be built from a store's own read, write, remove and
 * list. The conditional ones first compare the target's current MD5 with what the caller expects,
 * and answer false, not an error, when it differs. The chunked ones here hold the whole file in
 * memory.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

#include "common/fs.h"
#include "sync/sync_store.h"

namespace zudoze::sync {

// Skips "x.part" and ".hidden" but keeps "part". The test is case-sensitive, so "x.PART" is kept.
bool is_skipped_store_name(std::string_view name) {
  return name.empty() || name.front() == '.' || (name.size() >= 5 && name.substr(name.size() - 5) == ".part");
}

Status check_store_path(std::string_view path) {
  if (!is_safe_relative(path)) return err("Refusing unsafe path: " + std::string(path));
  return {};
}

// No value means no file. An empty file still has a hash, so it does not count as Absent.
bool Expected::matches(const std::optional<std::string>& current) const {
  switch (kind) {
    case Kind::Anything:
      return true;
    case Kind::Absent:
      return !current.has_value();
    case Kind::Hash:
      return current.has_value() && *current == hash;
  }
  return false;
}

namespace {
// Anything is answered without reading the target. A failed read is returned as an error and never
// taken for a missing file.
Result<bool> still_expected(SyncStore& store, const std::string& path, const Expected& expect) {
  if (expect.kind == Expected::Kind::Anything) return true;
  auto now = store.read_optional(path);
  if (!now.ok()) return err(now.error());
  std::optional<std::string> hash;
  if (now.value()) hash = md5_hex(*now.value());
  return expect.matches(hash);
}
}  // namespace

// True means written, false means the target had changed and was left alone.
Result<bool> SyncStore::write_if(const std::string& path, std::string_view bytes, const Expected& expect) {
  auto ok = still_expected(*this, path, expect);
  if (!ok.ok() || !ok.value()) return ok;
  if (auto w = write(path, bytes); !w.ok()) return err(w.error());
  return true;
}

namespace {
class StringChunks : public ChunkReader {
 public:
  explicit StringChunks(std::string bytes) : bytes_(std::move(bytes)) {}
  Result<size_t> next(char* buf, size_t cap) override {
    // At the end of the bytes this is 0, which the copy loops take as the end of the file.
    size_t n = std::min(cap, bytes_.size() - at_);
    std::memcpy(buf, bytes_.data() + at_, n);
    at_ += n;
    return n;
  }
  std::optional<uint64_t> size() const override { return bytes_.size(); }
  bool rewind() override {
    at_ = 0;
    return true;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};
}  // namespace

Result<std::unique_ptr<ChunkReader>> SyncStore::open_chunks(const std::string& path) {
  auto bytes = read(path);
  if (!bytes.ok()) return err(bytes.error());
  return std::unique_ptr<ChunkReader>(std::make_unique<StringChunks>(std::move(bytes).value()));
}

// Reads the source to its end before touching the target, so a read error halfway leaves the
// target as it was. hash is set even when the write is then declined.
Result<bool> SyncStore::write_chunks_if(const std::string& path, ChunkReader& from, const Expected& expect,
                                        std::string& hash) {
  std::string bytes;
  // Not cleared first: every byte used was just read.
  auto buf = std::make_unique_for_overwrite<char[]>(kCopyChunkBytes);
  for (;;) {
    auto n = from.next(buf.get(), kCopyChunkBytes);
    if (!n.ok()) return err(n.error());
    if (n.value() == 0) break;
    bytes.append(buf.get(), n.value());
  }
  hash = md5_hex(bytes);
  return write_if(path, bytes, expect);
}

// Feeds the hash piece by piece, so memory use depends on what open_chunks returns.
Result<std::string> SyncStore::content_hash(const std::string& path) {
  auto source = open_chunks(path);
  if (!source.ok()) return err(source.error());
  Md5Stream md5;
  // Not cleared first: every byte used was just read.
  auto buf = std::make_unique_for_overwrite<char[]>(kCopyChunkBytes);
  for (;;) {
    auto n = source.value()->next(buf.get(), kCopyChunkBytes);
    if (!n.ok()) return err(n.error());
    if (n.value() == 0) return md5.hex();
    md5.update(std::string_view(buf.get(), n.value()));
  }
}

// Lists everything and filters. Results come in listing order, and paths not found are simply left
// out.
Result<std::vector<StoreEntry>> SyncStore::list_paths(const std::vector<std::string>& paths) {
  auto all = list();
  if (!all.ok()) return err(all.error());
  std::unordered_set<std::string> wanted(paths.begin(), paths.end());
  std::vector<StoreEntry> out;
  for (auto& e : all.value())
    if (wanted.count(e.path)) out.push_back(std::move(e));
  return out;
}

// With Absent or Anything expected, remove is also called for a path that does not exist, and its
// answer decides the result.
Result<bool> SyncStore::remove_if(const std::string& path, const Expected& expect) {
  auto ok = still_expected(*this, path, expect);
  if (!ok.ok() || !ok.value()) return ok;
  if (auto w = remove(path); !w.ok()) return err(w.error());
  return true;
}

}  // namespace zudoze::sync
