/*
 * Checks the recursive listing of a vault folder: which entries it holds, how they are sorted,
 * which files are editable and how the tree turns into JSON. Most tests build a small folder on
 * disk, list it and compare names, paths and flags at each level. The order is also tested
 * directly on hand-made nodes, since a file system cannot promise a listing order. Failures are
 * compared by their exact text, because the caller receives that text.
 */
#include "workspace/vault_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "support/unprivileged.h"
#include "ws_fixture.h"

namespace ws = zudoze::workspace;
using zudoze::Json;
using zudoze::testing::WsFolder;

namespace {

std::vector<std::string> names(const std::vector<ws::TreeNode>& nodes) {
  std::vector<std::string> out;
  for (const auto& n : nodes) out.push_back(n.name);
  return out;
}

// Returns a pointer into the given vector, or null when no node has the name. It is valid only
// while the tree is alive and unchanged.
const ws::TreeNode* find(const std::vector<ws::TreeNode>& nodes, const std::string& name) {
  for (const auto& n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

TEST_F(WsFolder, TreeSortsFoldersFirstWithOnlyAsciiFolded) {
  for (const char* f : {"b.md", "A", "a.md", "\xC3\x84rger.md", "_x.md", "Z.md"}) file(f, "");
  for (const char* d : {"Zeta", "alpha", "Beta"}) folder(d);
  auto tree = ws::vault_list_files(dir_.string());
  ASSERT_TRUE(tree.ok()) << tree.error();
  // Folding goes to lower case: "_" (5F) comes before "a" (61), while upper-case folding would put
  // it after "Z" (5A). "A" comes before "a.md" because it is a prefix once folded. The first byte
  // of the last name is C3 and is not folded, so it sorts after every ASCII letter.
  EXPECT_EQ(names(tree->children), (std::vector<std::string>{"alpha", "Beta", "Zeta", "_x.md", "A", "a.md", "b.md",
                                                             "Z.md", "\xC3\x84rger.md"}));
}

TEST(TreeOrder, EqualNamesKeepTheirListingOrder) {
  std::vector<ws::TreeNode> nodes(4);
  nodes[0].name = "notes";
  nodes[1].name = "Notes";
  nodes[2].name = "NOTES";
  nodes[3].name = "a";
  // The folder is last in the list and must still move to the front.
  nodes[3].is_folder = true;
  std::stable_sort(nodes.begin(), nodes.end(), ws::compare_tree_nodes);
  EXPECT_EQ(names(nodes), (std::vector<std::string>{"a", "notes", "Notes", "NOTES"}));
  // Names that differ only in case are equal, so neither sorts before the other. Only then does
  // the stable sort keep their listing order.
  EXPECT_FALSE(ws::compare_tree_nodes(nodes[2], nodes[1]));
  EXPECT_FALSE(ws::compare_tree_nodes(nodes[1], nodes[0]));  // a file never sorts before a folder
}

TEST_F(WsFolder, TreeMarksEditableFilesAndLeavesOutWhatItMust) {
  file("photo.PNG", "");
  file("readme", "");
  file(".gitignore", "");
  file("doc.pdf", "");
  file("note.md", "");
  // Folders with a leading dot are left out with all they contain, while the hidden file
  // .gitignore stays in the tree.
  file(".git/config", "");
  file("sub/.hidden/x.md", "");
  file("sub/inner.md", "");
  file(std::string("bad-\xFF.md"), "");  // not valid UTF-8: left out
  folder(std::string("dir-\xFF"));
  // Links below the root are left out whether they point to a file, a folder or nothing. This also
  // keeps a link to a parent folder from causing an endless walk.
  ASSERT_EQ(::symlink(at("note.md").c_str(), at("link.md").c_str()), 0);
  ASSERT_EQ(::symlink(at("sub").c_str(), at("linkdir").c_str()), 0);
  ASSERT_EQ(::symlink(at("nowhere").c_str(), at("broken").c_str()), 0);

  auto tree = ws::vault_list_files(dir_.string());
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(names(tree->children),
            (std::vector<std::string>{"sub", ".gitignore", "doc.pdf", "note.md", "photo.PNG", "readme"}));
  // Files that cannot be edited are still listed, with the flag off. A name without an extension,
  // such as readme, is editable.
  const struct {
    const char* name;
    bool editable;
  } expect[] = {{".gitignore", true}, {"doc.pdf", false}, {"note.md", true}, {"photo.PNG", false}, {"readme", true}};
  for (const auto& e : expect) {
    const ws::TreeNode* n = find(tree->children, e.name);
    ASSERT_NE(n, nullptr) << e.name;
    EXPECT_FALSE(n->is_folder);
    EXPECT_EQ(n->editable, e.editable) << e.name;
    EXPECT_EQ(n->path, dir_.string() + "/" + e.name);
  }
  const ws::TreeNode* sub = find(tree->children, "sub");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(sub->is_folder);
  EXPECT_EQ(names(sub->children), std::vector<std::string>{"inner.md"});
  EXPECT_EQ(sub->children[0].path, dir_.string() + "/sub/inner.md");
}

TEST_F(WsFolder, TreeRootAsSentAndEmptyFolders) {
  folder("vault/empty");
  // The trailing slash stays in the root's path, yet the name is still "vault" and child paths get
  // no second slash.
  const std::string root = at("vault") + "/";
  auto tree = ws::vault_list_files(root);
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(tree->name, "vault");
  EXPECT_EQ(tree->path, root);
  ASSERT_EQ(tree->children.size(), 1u);
  EXPECT_EQ(tree->children[0].path, root + "empty");
  // A folder's JSON has no editable key, and an empty folder still writes its empty children list.
  EXPECT_EQ(Json(tree->children[0]).dump(),
            R"({"kind":"folder","name":"empty","path":")" + root + R"(empty","children":[]})");

  // The root itself may be a link to a folder.
  ASSERT_EQ(::symlink(at("vault").c_str(), at("vault-link").c_str()), 0);
  auto linked = ws::vault_list_files(at("vault-link"));
  ASSERT_TRUE(linked.ok()) << linked.error();
  EXPECT_EQ(linked->name, "vault-link");
  EXPECT_EQ(names(linked->children), std::vector<std::string>{"empty"});
}

TEST_F(WsFolder, ManyFoldersComeBackSortedAndComplete) {
  std::vector<std::string> want;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    // Folders are made from F39 down to F00, so creation order is the reverse of the expected one.
    // The two digits make text order equal number order.
    std::snprintf(name, sizeof name, "F%02d", 39 - i);
    for (int k = 0; k < 3; ++k) file(std::string(name) + "/deep/n" + std::to_string(k) + ".md", "");
  }
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d", i);
    want.push_back(name);
  }
  auto tree = ws::vault_list_files(dir_.string());
  ASSERT_TRUE(tree.ok()) << tree.error();
  EXPECT_EQ(names(tree->children), want);
  for (const auto& f : tree->children) {
    ASSERT_EQ(f.children.size(), 1u);
    EXPECT_EQ(names(f.children[0].children), (std::vector<std::string>{"n0.md", "n1.md", "n2.md"}));
    EXPECT_EQ(f.children[0].children[2].path, dir_.string() + "/" + f.name + "/deep/n2.md");
  }
}

TEST_F(WsFolder, TreeFailuresNameThePathAsSent) {
  const std::string f = file("f.md", "");
  EXPECT_EQ(ws::vault_list_files(at("missing")).error(), "Folder does not exist: " + at("missing"));
  EXPECT_EQ(ws::vault_list_files(f).error(), "Not a folder: " + f);
}

TEST_F(WsFolder, OneUnreadableFolderFailsTheWholeTree) {
  file("a/b/x.md", "");
  ASSERT_EQ(::chmod(at("a/b").c_str(), 0), 0);
  // Root may read a folder whatever its mode, so the listing runs without privileges. The outcome
  // comes back as text, with "listed" standing for an unexpected success.
  std::string seen = zudoze::testing::as_unprivileged(dir_, [&] {
    auto tree = ws::vault_list_files(dir_.string());
    return tree.ok() ? std::string("listed") : tree.error();
  });
  ::chmod(at("a/b").c_str(), 0755);
  // Compared after the mode is restored, so the test folder can be cleaned up even when this
  // fails.
  EXPECT_EQ(seen, "Permission denied (os error 13)");
}

TEST_F(WsFolder, DirectJsonTextEqualsTheRecordForm) {
  // Quotes, a backslash, a tab and non-ASCII letters are where two JSON writers could differ.
  file("q\"uote\\.md", "");
  file("tab\t.png", "");
  file("sub/\xE0\xB8\x81.md", "");
  auto tree = ws::vault_list_files(dir_.string());
  ASSERT_TRUE(tree.ok()) << tree.error();
  std::string text;
  ws::append_tree_json(text, *tree);
  EXPECT_EQ(text, Json(*tree).dump());
  // sub is the only folder, so it sorts first.
  EXPECT_EQ(Json::parse(text)["children"][0]["kind"], "folder");
}

}  // namespace
