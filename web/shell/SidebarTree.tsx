// The file tree of the chosen folder, as rows that open, expand and take a
// right click.
import { IconChevronRight } from "@tabler/icons-react";
import { memo } from "react";
import { FileIcon, FolderIcon } from "./icons";
import { isFolderExpanded, type ExpandedFolders, type TreeNode } from "./SidebarModel";

export type TreeTargetKind = "file" | "folder";

/** What a right click on a tree row is about. */
export interface TreeTarget {
  path: string;
  kind: TreeTargetKind;
  /** The folder a new item goes into: the folder itself, or the folder listing the file. */
  parent: string;
}

export interface VaultTreeProps {
  tree: TreeNode | null;
  expanded: ExpandedFolders;
  activePath: string | null;
  onToggleFolder(path: string, depth: number): void;
  onOpenFile(path: string): void;
  onContextMenu(target: TreeTarget, x: number, y: number): void;
  /** A row's menu is open: the rows show no path tooltip, which would sit over it. */
  menuOpen?: boolean;
}

const NOT_EDITABLE_NOTE = "(not a text file, so it can't be edited here. Right-click to show it in its folder)";

/** Re-rendered only when the tree, its expansion, the active file or a callback changes, so typing never walks a large tree. */
export const VaultTree = memo(function VaultTree(props: VaultTreeProps) {
  const { tree } = props;
  if (!tree) return null;
  if (tree.kind !== "folder") return <div className="tree-empty">Vault root is not a folder.</div>;
  if (tree.children.length === 0) return <div className="tree-empty">This folder has no Markdown files yet.</div>;
  return (
    <div className="vault-tree" role="tree">
      <TreeLevel {...props} nodes={tree.children} depth={0} parent={tree.path} />
    </div>
  );
});

function TreeLevel(props: VaultTreeProps & { nodes: readonly TreeNode[]; depth: number; parent: string }) {
  const { nodes, depth, parent, expanded, activePath, onToggleFolder, onOpenFile, onContextMenu } = props;
  return (
    <>
      {nodes.map((node) => {
        if (node.kind === "folder") {
          const open = isFolderExpanded(expanded, node.path, depth);
          return (
            <div key={node.path} role="group">
              <div
                className="tree-row tree-folder"
                role="treeitem"
                aria-expanded={open}
                style={{ paddingLeft: 8 + 12 * depth }}
                title={props.menuOpen ? undefined : node.path}
                onClick={() => onToggleFolder(node.path, depth)}
                onContextMenu={(e) => {
                  e.preventDefault();
                  onContextMenu({ path: node.path, kind: "folder", parent: node.path }, e.clientX, e.clientY);
                }}
              >
                <span className={open ? "tree-chevron open" : "tree-chevron"}>
                  <IconChevronRight size={12} stroke={2} aria-hidden />
                </span>
                <span className="tree-icon">
                  <FolderIcon />
                </span>
                <span className="tree-name">{node.name}</span>
              </div>
              {open && <TreeLevel {...props} nodes={node.children} depth={depth + 1} parent={node.path} />}
            </div>
          );
        }
        // Paths compare exactly: on this system two names that differ in case are two files.
        const active = activePath !== null && node.path === activePath;
        const classes = ["tree-row", "tree-file"];
        if (active) classes.push("active");
        if (!node.editable) classes.push("dimmed");
        return (
          <div
            key={node.path}
            className={classes.join(" ")}
            role="treeitem"
            aria-selected={active}
            data-path={node.path}
            style={{ paddingLeft: 22 + 12 * depth }}
            title={props.menuOpen ? undefined : node.editable ? node.path : `${node.path}\n${NOT_EDITABLE_NOTE}`}
            onClick={() => {
              if (node.editable) onOpenFile(node.path);
            }}
            onContextMenu={(e) => {
              e.preventDefault();
              onContextMenu({ path: node.path, kind: "file", parent }, e.clientX, e.clientY);
            }}
          >
            <span className="tree-icon">
              <FileIcon name={node.name} />
            </span>
            <span className="tree-name">{node.name}</span>
          </div>
        );
      })}
    </>
  );
}
