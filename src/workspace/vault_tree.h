// A folder that the user opened in the sidebar, as a tree of folders and
// files sorted for display, each file marked editable or not.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"

namespace zudoze::workspace {

struct TreeNode {
  bool is_folder = false;
  std::string name;
  std::string path;
  bool editable = false;           // files only
  std::vector<TreeNode> children;  // folders only
};
void to_json(Json& j, const TreeNode& n);
// The same JSON text, written directly: large trees answer much faster
// without an intermediate JSON document.
void append_tree_json(std::string& out, const TreeNode& n);

// Folders first, then names compared bytewise with only A-Z folded.
bool compare_tree_nodes(const TreeNode& a, const TreeNode& b);

// The folder's entries, sorted at every level. Links and folders whose names
// begin with "." are left out, as are names that are not valid UTF-8; every
// file is listed. Any folder that cannot be listed fails the whole walk.
Result<std::vector<TreeNode>> list_folder_tree(const std::string& folder);

// The root node for `path`, whose `path` members keep the text as sent.
Result<TreeNode> vault_list_files(const std::string& path);

}  // namespace zudoze::workspace
