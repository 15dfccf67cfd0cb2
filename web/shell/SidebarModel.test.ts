import { describe, expect, it } from "vitest";
import { clampMenuPosition, expandFolders, isFolderExpanded, parseTreeNode, vaultDisplayNames, type TreeNode } from "./SidebarModel";

const folder = (path: string) => ({ id: path, name: path.split("/").filter(Boolean).pop() ?? path, path, colorHue: 10 });

describe("vaultDisplayNames", () => {
  it.each<[string[], string[]]>([
    [["/work/notes", "/home/notes"], ["notes (work)", "notes (home)"]],
    [["/a/work/notes", "/b/home/notes", "/c/work/old/notes"], ["notes (work)", "notes (home)", "notes (old)"]],
    [["/x/alpha", "/y/beta/"], ["alpha", "beta"]],
    [["/Work/Notes", "/home/notes"], ["Notes (Work)", "notes (home)"]],
  ])("%j show as %j", (paths, names) => {
    const map = vaultDisplayNames(paths.map(folder));
    expect(paths.map((p) => map.get(p))).toEqual(names);
  });
});

describe("tree expansion", () => {
  const tree = parseTreeNode({
    kind: "folder",
    name: "n",
    path: "/n",
    children: [
      { kind: "folder", name: "a", path: "/n/a", children: [{ kind: "folder", name: "b", path: "/n/a/b", children: [] }] },
      { kind: "file", name: "f.md", path: "/n/f.md", editable: true },
      { kind: "weird", path: "/n/x" },
    ],
  }) as TreeNode;

  it("reads the listing and drops what it does not know", () => {
    expect(tree.kind === "folder" && tree.children.map((c) => c.path)).toEqual(["/n/a", "/n/f.md"]);
  });

  it("opens the top level by default and follows the toolbar's choices", () => {
    expect([isFolderExpanded({}, "/n/a", 0), isFolderExpanded({}, "/n/a/b", 1)]).toEqual([true, false]);
    expect(expandFolders(tree, {}, "all")).toEqual({ "/n/a": true, "/n/a/b": true });
    expect(expandFolders(tree, {}, "none")).toEqual({ "/n/a": false, "/n/a/b": false });
    expect(expandFolders(tree, { "/other": true }, "level1")).toEqual({ "/other": true, "/n/a": true, "/n/a/b": false });
  });

  it("keeps popups 8 px inside the window", () => {
    expect(clampMenuPosition(790, 590, 100, 50, 800, 600)).toEqual({ x: 692, y: 542 });
    expect(clampMenuPosition(2, 3, 100, 50, 800, 600)).toEqual({ x: 8, y: 8 });
  });
});
