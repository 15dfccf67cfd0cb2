/*
 * Reads a folder from disk into a tree of nodes and writes such a tree as JSON. vault_list_files
 * checks the path and builds the root, list_folder_tree opens the folder, and walk fills one
 * level, calling itself with a child's own vector as the target. The top level hands its
 * subfolders to several threads; deeper levels are walked depth first on the thread that reached
 * them. A level is sorted after its subfolders are done, because pending work finds its nodes by
 * index.
 */
#include "workspace/vault_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/file_types.h"
#include "common/fs.h"
#include "common/spread.h"
#include "workspace/files.h"
#include "workspace/text.h"

namespace zudoze::workspace {

namespace {

// The one list of a node's fields, for both writers below.
template <class Fields>
void node_fields(Fields& f, const TreeNode& n) {
  f.field("kind", n.is_folder ? "folder" : "file");
  f.field("name", n.name);
  f.field("path", n.path);
  if (n.is_folder)
    f.records("children", n.children, [](auto& child, const TreeNode& c) { node_fields(child, c); });
  else
    f.field("editable", n.editable);
}

}  // namespace

void to_json(Json& j, const TreeNode& n) {
  JsonFields f(j);
  node_fields(f, n);
}

void append_tree_json(std::string& out, const TreeNode& n) {
  JsonTextFields f(out);
  node_fields(f, n);
  f.close();
}

bool compare_tree_nodes(const TreeNode& a, const TreeNode& b) {
  if (a.is_folder != b.is_folder) return a.is_folder;
  const std::string& x = a.name;
  const std::string& y = b.name;
  const size_t n = std::min(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    // Plain char may be signed, which would put bytes from 0x80 up before ASCII; as unsigned they
    // come after it. For "B.md" and "a.md", 66 becomes 98, so "a.md" (97) goes first.
    unsigned char c = static_cast<unsigned char>(x[i]), d = static_cast<unsigned char>(y[i]);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
    if (d >= 'A' && d <= 'Z') d = static_cast<unsigned char>(d + 32);
    if (c != d) return c < d;
  }
  // A name that is a prefix of the other comes first. "README" and "readme" compare as equal, and
  // the stable sort leaves them in listing order.
  return x.size() < y.size();
}

namespace {

std::string join(const std::string& dir, std::string_view name) {
  std::string p;
  p.reserve(dir.size() + 1 + name.size());
  p = dir;
  // A folder "/" already ends in the separator, so "a" gives "/a" and not "//a".
  if (p.empty() || p.back() != '/') p.push_back('/');
  p.append(name);
  return p;
}

// Walks the open folder `fd` (closed here), whose path text is `path`. With
// `spread`, the subfolders of this level are walked on several threads
// (each into its own node), which shortens the wait for large trees.
Status walk(int fd, const std::string& path, std::vector<TreeNode>& out, bool spread) {
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    // A failed fdopendir leaves the descriptor with us, and close may overwrite errno, so the code
    // is saved first.
    const int e = errno;
    ::close(fd);
    return err(os_error_text(e));
  }
  // Once fdopendir succeeds the stream owns `fd`, so closedir closes both, on every return. It
  // must stay open until the spread walk is over, since walk_folder opens names relative to it.
  struct Closer {
    DIR* d;
    ~Closer() { ::closedir(d); }
  } closer{dir};
  std::vector<std::pair<size_t, std::string>> later;  // folder nodes walked after the listing
  // Opens the subfolder by name under the open folder; O_NOFOLLOW makes the open fail if the entry
  // has become a link since it was listed. The descriptor passes to walk, which closes it. `out`
  // must not grow during the call, as the callee holds references into it.
  const auto walk_folder = [&](size_t index, const char* name) -> Status {
    const int sub = open_fd_at(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC).release();
    if (sub < 0) return err(last_os_error());
    return walk(sub, out[index].path, out[index].children, false);
  };
  for (;;) {
    // readdir returns null both at the end and on failure, and errno alone tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) return err(last_os_error());
      break;
    }
    const std::string_view name(ent->d_name);
    if (name == "." || name == "..") continue;
    if (!is_valid_utf8(name)) continue;
    unsigned char type = ent->d_type;
    // Some file systems do not report the type, so it is looked up without following links.
    if (type == DT_UNKNOWN) {
      struct stat st {};
      if (::fstatat(::dirfd(dir), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return err(last_os_error());
      type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_LNK) continue;
    TreeNode node;
    node.name = std::string(name);
    node.path = join(path, name);
    if (type == DT_DIR) {
      if (name.front() == '.') continue;
      node.is_folder = true;
      out.push_back(std::move(node));
      if (spread) {
        // An index stays valid when `out` reallocates, and the name is copied because the next
        // readdir may overwrite the entry.
        later.emplace_back(out.size() - 1, std::string(name));
      } else if (auto s = walk_folder(out.size() - 1, ent->d_name); !s) {
        return s;
      }
      continue;
    }
    node.editable = is_supported_path(node.path);
    out.push_back(std::move(node));
  }
  if (!later.empty()) {
    // The first failure in listing order is the one a walk in order meets.
    std::vector<Status> results(later.size());
    std::atomic<size_t> next{0};
    const auto work = [&] {
      // Each worker draws the next unclaimed index until the list is used up. Relaxed order is
      // enough: workers share nothing but the counter and write to separate results and nodes.
      for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < later.size();)
        results[i] = walk_folder(later[i].first, later[i].second.c_str());
    };
    run_spread(std::min(spread_limit(8), later.size()), [&](size_t) { work(); });
    for (auto& r : results)
      if (!r) return r;
  }
  std::stable_sort(out.begin(), out.end(), compare_tree_nodes);
  return {};
}

}  // namespace

Result<std::vector<TreeNode>> list_folder_tree(const std::string& folder) {
  // Without O_NOFOLLOW, a root that is itself a link to a folder is followed, unlike links found
  // inside it.
  const int fd = open_fd(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC).release();
  if (fd < 0) return err(last_os_error());
  std::vector<TreeNode> out;
  if (auto s = walk(fd, folder, out, /*spread=*/true); !s) return std::move(s).take_error();
  return out;
}

Result<TreeNode> vault_list_files(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return err("Folder does not exist: " + path);
  if (!S_ISDIR(st.st_mode)) return err("Not a folder: " + path);
  TreeNode root;
  root.is_folder = true;
  auto name = last_component(path);
  if (name && is_valid_utf8(*name)) root.name = std::move(*name);
  root.path = path;
  auto children = list_folder_tree(path);
  if (!children) return std::move(children).take_error();
  root.children = std::move(*children);
  return root;
}

}  // namespace zudoze::workspace
