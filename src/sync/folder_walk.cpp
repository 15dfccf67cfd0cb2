#include "sync/folder_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>

#include "common/fs.h"
#include "common/spread.h"
#include "sync/folder_io.h"
#include "sync/sync_store.h"

namespace zudoze::sync {

bool still_known(const KnownFile& known, const struct stat& now) {
  return known.size == static_cast<uint64_t>(now.st_size) && known.mtime_ns == timespec_ns(now.st_mtim) &&
         known.ctime_ns == timespec_ns(now.st_ctim) && known.inode == static_cast<uint64_t>(now.st_ino);
}

namespace {

// A large folder is split into pieces of this many names, so its files are
// looked at on several threads.
constexpr size_t kNamesPerPiece = 256;

// One name in a folder. A folder's key is its name followed by "/", so
// taking each folder's names in key order gives the files in the byte order
// of their paths. Where the system does not tell folders from files here,
// the order may be off, which costs the engine a search, never a result.
struct WalkName {
  std::string key;
  bool dir = false;
};

Status read_names(DIR* d, std::vector<WalkName>& out) {
  while (true) {
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (!ent) {
      if (errno != 0) return err(last_os_error());
      break;
    }
    std::string_view name = ent->d_name;
    if (name == "." || name == ".." || is_skipped_store_name(name)) continue;
    if (ent->d_type == DT_LNK) continue;  // links are never followed or listed
    WalkName n{std::string(name), ent->d_type == DT_DIR};
    if (n.dir) n.key.push_back('/');
    out.push_back(std::move(n));
  }
  std::sort(out.begin(), out.end(), [](const WalkName& a, const WalkName& b) { return a.key < b.key; });
  return {};
}

struct Folder;

// A file of a piece, or a folder listed in its place.
struct Item {
  StoreEntry file;
  Folder* folder = nullptr;
  bool from_known = false;
};

struct Piece {
  Folder* folder = nullptr;
  std::shared_ptr<DIR> dir;
  std::vector<WalkName> names;
  std::vector<Item> items;
  std::vector<std::pair<std::string, KnownFile>> made;  // hashed here, and steady while read
};

struct Folder {
  std::string prefix;  // "" for the root, else "a/b/"
  std::vector<Piece*> pieces;
};

class Walk {
 public:
  Walk(const std::filesystem::path& root, const KnownFiles& known, int64_t settle_ns)
      : root_(root), known_(known), settle_ns_(settle_ns) {}

  Result<FolderListing> run(KnownFiles& known, size_t threads) {
    {
      std::lock_guard<std::mutex> g(mu_);
      queue_.push_back(Task{&folders_.emplace_back(), nullptr});
      pending_ = 1;
    }
    // With fewer threads than asked the calling one still takes every task.
    run_spread(std::max<size_t>(threads, 1), [this](size_t) { work(); });
    if (error_) return err(*error_);
    return collect(known);
  }

 private:
  struct Task {
    Folder* folder;
    Piece* piece;
  };

  void work() {
    while (true) {
      Task t{};
      {
        std::unique_lock<std::mutex> g(mu_);
        cv_.wait(g, [&] { return !queue_.empty() || pending_ == 0 || error_; });
        if (error_ || queue_.empty()) return;
        t = queue_.front();
        queue_.pop_front();
      }
      Status s;
      try {
        s = t.folder ? read_folder(*t.folder) : list_piece(*t.piece);
      } catch (const std::exception& e) {
        s = err(std::string("Could not list the folder: ") + e.what());
      }
      std::lock_guard<std::mutex> g(mu_);
      if (!s.ok() && !error_) {
        error_ = s.error();
        failed_ = true;
      }
      if (--pending_ == 0 || error_) cv_.notify_all();
    }
  }

  Status read_folder(Folder& f) {
    std::string leaf;
    // Reopened from the root, never through a link.
    auto fd = open_parent(root_, f.prefix + ".", false, leaf);
    if (!fd.ok()) {
      struct stat st {};
      // Removed since its parent was read: simply gone.
      if (!f.prefix.empty() && ::lstat((root_ / f.prefix).c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return {};
      return err(fd.error());
    }
    DIR* d = ::fdopendir(fd.value());
    if (!d) {
      int e = errno;
      ::close(fd.value());
      return err(os_error_text(e));
    }
    std::shared_ptr<DIR> dir(d, ::closedir);
    std::vector<WalkName> names;
    if (auto s = read_names(d, names); !s.ok()) return s;
    std::lock_guard<std::mutex> g(mu_);
    for (size_t at = 0; at < names.size(); at += kNamesPerPiece) {
      auto from = names.begin() + static_cast<std::ptrdiff_t>(at);
      auto to = names.begin() + static_cast<std::ptrdiff_t>(std::min(names.size(), at + kNamesPerPiece));
      Piece& p = pieces_.emplace_back();
      p.folder = &f;
      p.dir = dir;
      p.names.assign(std::make_move_iterator(from), std::make_move_iterator(to));
      f.pieces.push_back(&p);
      ++pending_;
    }
    // The pieces go before every folder still to be read, so a folder is
    // done (and its descriptor closed) before many others are opened: a wide
    // tree never holds more than a few folders open.
    for (auto p = f.pieces.rbegin(); p != f.pieces.rend(); ++p) queue_.push_front(Task{nullptr, *p});
    cv_.notify_all();
    return {};
  }

  Folder* add_folder(std::string prefix) {
    std::lock_guard<std::mutex> g(mu_);
    Folder& f = folders_.emplace_back();
    f.prefix = std::move(prefix);
    queue_.push_back(Task{&f, nullptr});
    ++pending_;
    cv_.notify_one();
    return &f;
  }

  Status list_piece(Piece& p) {
    const int dfd = ::dirfd(p.dir.get());
    const std::string& prefix = p.folder->prefix;
    p.items.reserve(p.names.size());
    std::string dir_name;
    for (const WalkName& n : p.names) {
      if (failed_) return {};
      const char* name = n.key.c_str();
      if (n.dir) {
        dir_name.assign(n.key, 0, n.key.size() - 1);
        name = dir_name.c_str();
      }
      std::string rel = prefix + name;
      struct stat st {};
      // An entry removed since the folder was read is simply gone (an
      // editor's temporary file); every other failure fails the listing.
      if (::fstatat(dfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;
        return err(last_os_error());
      }
      if (S_ISLNK(st.st_mode)) continue;
      if (S_ISDIR(st.st_mode)) {
        Item item;
        item.folder = add_folder(rel + "/");
        p.items.push_back(std::move(item));
        continue;
      }
      if (!S_ISREG(st.st_mode)) continue;  // sockets, pipes, devices are not notes
      const uint64_t ms = timespec_ms(st.st_mtim);
      if (!is_valid_utf8(rel)) {
        // Listed unread: the engine leaves it out with a warning.
        p.items.push_back(Item{StoreEntry{std::move(rel), {}, ms, static_cast<uint64_t>(st.st_size)}});
        continue;
      }
      if (auto k = known_.find(rel); k != known_.end() && still_known(k->second, st)) {
        p.items.push_back(Item{StoreEntry{std::move(rel), k->second.hash, ms, k->second.size}, nullptr, true});
        continue;
      }
      int fd = open_fd_at(dfd, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC).release();
      if (fd < 0) {
        if (errno == ENOENT) continue;
        return err(last_os_error());
      }
      UniqueFd guard(fd);
      auto hashed = hash_fd(fd);
      if (!hashed.ok()) return err(hashed.error());
      ++hashed_;
      // A file changed just before this listing could change again without
      // its times moving (coarse file-system clocks): its hash serves this
      // run only, where every change that matters is checked against the
      // content anyway.
      KnownFile now{static_cast<uint64_t>(st.st_size), timespec_ns(st.st_mtim), timespec_ns(st.st_ctim),
                    static_cast<uint64_t>(st.st_ino),  hashed.value().hash,     true};
      struct timespec wall {};
      ::clock_gettime(CLOCK_REALTIME, &wall);
      now.settled = now.ctime_ns <= timespec_ns(wall) - settle_ns_ && now.mtime_ns <= timespec_ns(wall) - settle_ns_;
      struct stat after {};
      bool steady = ::fstat(fd, &after) == 0 && after.st_size == st.st_size &&
                    timespec_ns(after.st_mtim) == now.mtime_ns && timespec_ns(after.st_ctim) == now.ctime_ns;
      if (steady) p.made.emplace_back(rel, std::move(now));
      p.items.push_back(Item{StoreEntry{std::move(rel), std::move(hashed.value().hash), ms, hashed.value().size}});
    }
    p.dir.reset();  // the folder closes with its last piece
    return {};
  }

  // The entries in walk order, and what the next listing may trust.
  FolderListing collect(KnownFiles& known) {
    FolderListing out;
    out.hashed = hashed_;
    size_t count = 0;
    for (Piece& p : pieces_) count += p.items.size();
    out.known.reserve(count);
    for (Piece& p : pieces_) {
      for (Item& item : p.items)
        if (item.from_known)
          if (auto node = known.extract(item.file.path); !node.empty()) out.known.insert(std::move(node));
      for (auto& [rel, file] : p.made) out.known.insert_or_assign(std::move(rel), std::move(file));
    }
    out.entries.reserve(count);
    struct At {
      Folder* folder;
      size_t piece = 0;
      size_t item = 0;
    };
    std::vector<At> stack{At{&folders_.front()}};
    while (!stack.empty()) {
      At& top = stack.back();
      if (top.piece == top.folder->pieces.size()) {
        stack.pop_back();
        continue;
      }
      Piece& p = *top.folder->pieces[top.piece];
      if (top.item == p.items.size()) {
        ++top.piece;
        top.item = 0;
        continue;
      }
      Item& item = p.items[top.item++];
      if (item.folder)
        stack.push_back(At{item.folder});
      else
        out.entries.push_back(std::move(item.file));
    }
    return out;
  }

  const std::filesystem::path& root_;
  const KnownFiles& known_;  // only read while the threads run
  const int64_t settle_ns_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Folder> folders_;  // a deque: what threads hold stays in place as it grows
  std::deque<Piece> pieces_;
  std::deque<Task> queue_;
  size_t pending_ = 0;  // tasks queued or running
  std::optional<std::string> error_;
  std::atomic<bool> failed_{false};
  std::atomic<uint64_t> hashed_{0};
};

}  // namespace

Result<FolderListing> walk_folder(const std::filesystem::path& root, KnownFiles& known, int64_t settle_ns,
                                  size_t threads) {
  Walk walk(root, known, settle_ns);
  return walk.run(known, std::max<size_t>(threads, 1));
}

}  // namespace zudoze::sync
