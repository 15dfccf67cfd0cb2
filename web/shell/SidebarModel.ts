// Pure rules of the folder sidebar: display names, the remembered expansion of
// folders, and the tree's shape as the native listing gives it.
import { getRecordSetting, setJsonSetting } from "../common/settings";

export { vaultDisplayNames } from "../common/vault";

export type TreeFile = { kind: "file"; name: string; path: string; editable: boolean };
export type TreeFolder = { kind: "folder"; name: string; path: string; children: TreeNode[] };
export type TreeNode = TreeFile | TreeFolder;

/** The folder fields the sidebar reads. */
export interface SidebarFolder {
  id: string;
  name: string;
  path: string;
  colorHue: number;
}

export const TREE_EXPANDED_KEY = "treeExpanded";

export type ExpandedFolders = Record<string, boolean>;

export function loadExpandedFolders(): ExpandedFolders {
  const value = getRecordSetting<ExpandedFolders>(TREE_EXPANDED_KEY, {});
  const out: ExpandedFolders = {};
  for (const [k, v] of Object.entries(value)) if (typeof v === "boolean") out[k] = v;
  return out;
}

export function saveExpandedFolders(value: ExpandedFolders): void {
  setJsonSetting(TREE_EXPANDED_KEY, value);
}

/** Top-level folders start open, deeper ones closed, until the user says otherwise. */
export function isFolderExpanded(expanded: ExpandedFolders, path: string, depth: number): boolean {
  const v = expanded[path];
  return v === undefined ? depth === 0 : v;
}

export type ExpandHow = "all" | "level1" | "none";

export function expandFolders(tree: TreeNode | null, expanded: ExpandedFolders, how: ExpandHow): ExpandedFolders {
  const next = { ...expanded };
  if (!tree || tree.kind !== "folder") return next;
  const walk = (nodes: readonly TreeNode[], depth: number) => {
    for (const n of nodes) {
      if (n.kind !== "folder") continue;
      next[n.path] = how === "all" ? true : how === "none" ? false : depth === 0;
      walk(n.children, depth + 1);
    }
  };
  walk(tree.children, 0);
  return next;
}

export function treeHasFolders(tree: TreeNode | null): boolean {
  return !!tree && tree.kind === "folder" && tree.children.some((c) => c.kind === "folder");
}

/** Reads the native listing defensively: anything malformed is left out. */
export function parseTreeNode(value: unknown): TreeNode | null {
  if (!value || typeof value !== "object") return null;
  const v = value as Record<string, unknown>;
  if (typeof v.path !== "string") return null;
  const name = typeof v.name === "string" ? v.name : "";
  if (v.kind === "file") return { kind: "file", name, path: v.path, editable: v.editable !== false };
  if (v.kind === "folder") {
    const children = Array.isArray(v.children)
      ? v.children.map(parseTreeNode).filter((c): c is TreeNode => c !== null)
      : [];
    return { kind: "folder", name, path: v.path, children };
  }
  return null;
}

/** Keeps a popup 8 px inside the window's edges. */
export function clampMenuPosition(
  x: number,
  y: number,
  width: number,
  height: number,
  viewportWidth: number,
  viewportHeight: number,
): { x: number; y: number } {
  const margin = 8;
  return {
    x: Math.max(margin, Math.min(x, viewportWidth - width - margin)),
    y: Math.max(margin, Math.min(y, viewportHeight - height - margin)),
  };
}
