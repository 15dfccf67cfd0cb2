// The folders sidebar: the open folders, the chosen folder's tree and the
// buttons to make files and folders in it; its width is dragged at its edge.
import { IconChevronDown, IconChevronsDown, IconChevronsUp, IconPlus } from "@tabler/icons-react";
import { useEffect, useRef, useState } from "react";
import { FileTypeIcon, FolderIcon, PlanIcon } from "./icons";
import { MenuDivider, MenuItem, PopupMenu } from "./SidebarMenus";
import { treeHasFolders, type ExpandHow, type SidebarFolder, type TreeNode } from "./SidebarModel";
import { VaultTree, type TreeTarget, type VaultTreeProps } from "./SidebarTree";
import { vaultColor as folderSwatch } from "./tabs";
import "./Sidebar.css";
import { revealLabel } from "../ui/platformWords";
import { useDismiss } from "../ui/useDismiss";

export const SIDEBAR_MIN_WIDTH = 180;
export const SIDEBAR_MAX_WIDTH = 480;

export interface NewFileType {
  ext: string;
  label: string;
}

export { vaultColor as folderSwatch } from "./tabs";

export interface VaultSidebarProps extends Omit<VaultTreeProps, "tree"> {
  folders: readonly SidebarFolder[];
  activeFolder: SidebarFolder | null;
  displayNames: Map<string, string>;
  tree: TreeNode | null;
  width: number;
  onWidth(width: number): void;
  onSwitch(id: string): void;
  onRemove(id: string): void;
  onOpenFolder(): void;
  fileTypes: readonly NewFileType[];
  onNewFile(ext: string): void;
  onNewFolder(): void;
  onNewPlan?: () => void;
  onExpand(how: ExpandHow): void;
}

export function VaultSidebar(props: VaultSidebarProps) {
  const { activeFolder, tree, width } = props;
  return (
    <aside className="vault-sidebar" aria-label="Vault sidebar" style={{ width, flex: `0 0 ${width}px` }}>
      <FolderPicker {...props} />
      <div className="vault-body">
        {activeFolder ? (
          <>
            <TreeToolbar
              tree={tree}
              fileTypes={props.fileTypes}
              onNewFile={props.onNewFile}
              onNewFolder={props.onNewFolder}
              onNewPlan={props.onNewPlan}
              onExpand={props.onExpand}
            />
            {tree ? (
              <VaultTree
                tree={tree}
                expanded={props.expanded}
                activePath={props.activePath}
                onToggleFolder={props.onToggleFolder}
                onOpenFile={props.onOpenFile}
                onContextMenu={props.onContextMenu}
                menuOpen={props.menuOpen}
              />
            ) : (
              <div className="tree-empty">Loading…</div>
            )}
          </>
        ) : (
          <div className="vault-empty">
            <p>Open a folder to browse Markdown files in it.</p>
            <button type="button" onClick={props.onOpenFolder}>
              Open Folder
            </button>
          </div>
        )}
      </div>
      <ResizeHandle width={width} onWidth={props.onWidth} />
    </aside>
  );
}

function FolderPicker(props: VaultSidebarProps) {
  const { folders, activeFolder, displayNames } = props;
  const [open, setOpen] = useState(false);
  const headerRef = useRef<HTMLDivElement>(null);

  useDismiss(open, [headerRef], () => setOpen(false));

  const name = (f: SidebarFolder) => displayNames.get(f.id) ?? f.name;
  return (
    <div className="vault-header" ref={headerRef}>
      <button
        type="button"
        className="vault-picker"
        title={activeFolder ? activeFolder.path : "Open a folder"}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        {activeFolder && <span className="vault-swatch" style={{ background: folderSwatch(activeFolder.colorHue) }} />}
        <span className="vault-picker-name">{activeFolder ? name(activeFolder) : "No vault"}</span>
        <span className="vault-picker-caret">
          <IconChevronDown size={13} stroke={2} aria-hidden />
        </span>
      </button>
      {open && (
        <div className="menu vault-menu" role="menu">
          {folders.map((f) => (
            <div key={f.id} className={f.id === activeFolder?.id ? "vault-menu-row active" : "vault-menu-row"}>
              <button
                type="button"
                role="menuitem"
                className="menu-item vault-menu-item"
                title={f.path}
                onClick={() => {
                  setOpen(false);
                  props.onSwitch(f.id);
                }}
              >
                <span className="vault-swatch" style={{ background: folderSwatch(f.colorHue) }} />
                {name(f)}
              </button>
              <button
                type="button"
                className="vault-remove"
                aria-label={`Remove ${name(f)} from sidebar`}
                title="Remove from sidebar (keeps files on disk)"
                onClick={() => props.onRemove(f.id)}
              >
                ×
              </button>
            </div>
          ))}
          {folders.length > 0 && <MenuDivider />}
          <MenuItem
            onSelect={() => {
              setOpen(false);
              props.onOpenFolder();
            }}
          >
            Open Folder…
          </MenuItem>
        </div>
      )}
    </div>
  );
}

function ResizeHandle(props: { width: number; onWidth(width: number): void }) {
  const drag = useRef<{ x: number; width: number; last: number } | null>(null);
  return (
    <div
      className="vault-resize"
      role="separator"
      aria-label="Resize sidebar"
      aria-orientation="vertical"
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.preventDefault();
        drag.current = { x: e.clientX, width: props.width, last: props.width };
        e.currentTarget.setPointerCapture(e.pointerId);
      }}
      onPointerMove={(e) => {
        const d = drag.current;
        if (!d) return;
        const next = Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.round(d.width + e.clientX - d.x)));
        if (next !== d.last) {
          d.last = next;
          props.onWidth(next);
        }
      }}
      onPointerUp={(e) => {
        drag.current = null;
        if (e.currentTarget.hasPointerCapture(e.pointerId)) e.currentTarget.releasePointerCapture(e.pointerId);
      }}
      onPointerCancel={() => {
        drag.current = null;
      }}
    />
  );
}

function TreeToolbar(props: {
  tree: TreeNode | null;
  fileTypes: readonly NewFileType[];
  onNewFile(ext: string): void;
  onNewFolder(): void;
  onNewPlan?: () => void;
  onExpand(how: ExpandHow): void;
}) {
  const [menu, setMenu] = useState<{ x: number; y: number } | null>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const choose = (fn: () => void) => () => {
    setMenu(null);
    fn();
  };
  return (
    <div className="tree-toolbar" role="toolbar" aria-label="Folder tree controls">
      <button
        ref={buttonRef}
        type="button"
        className="toolbar-btn"
        title={menu ? undefined : "New file or folder"}
        aria-label="New file or folder"
        onClick={() => {
          if (menu) return setMenu(null);
          const r = buttonRef.current!.getBoundingClientRect();
          setMenu({ x: r.left, y: r.bottom + 4 });
        }}
      >
        <IconPlus size={16} stroke={2} aria-hidden />
      </button>
      {treeHasFolders(props.tree) && (
        <>
          <button type="button" className="toolbar-btn" title="Expand all folders" aria-label="Expand all folders" onClick={() => props.onExpand("all")}>
            <IconChevronsDown size={16} stroke={1.8} aria-hidden />
          </button>
          <button type="button" className="toolbar-btn" title="Expand top level only" aria-label="Expand top level only" onClick={() => props.onExpand("level1")}>
            <IconChevronDown size={16} stroke={1.8} aria-hidden />
          </button>
          <button type="button" className="toolbar-btn" title="Collapse all folders" aria-label="Collapse all folders" onClick={() => props.onExpand("none")}>
            <IconChevronsUp size={16} stroke={1.8} aria-hidden />
          </button>
        </>
      )}
      {menu && (
        <PopupMenu x={menu.x} y={menu.y} onClose={() => setMenu(null)} ignore={buttonRef} label="New file or folder">
          <MenuItem onSelect={choose(props.onNewFolder)}>
            <FolderIcon /> Folder
          </MenuItem>
          {props.onNewPlan && <MenuItem onSelect={choose(props.onNewPlan)}>
              <PlanIcon /> Project Plan
            </MenuItem>}
          <MenuDivider />
          {props.fileTypes.map((t) => (
            <MenuItem key={t.ext} onSelect={choose(() => props.onNewFile(t.ext))} className="new-type-item">
              <span className="new-type-icon">
                <FileTypeIcon ext={t.ext} />
              </span>
              <span className="new-type-label">{t.label.replace(/\s*\([^)]*\)\s*$/, "")}</span>
              <span className="new-type-ext">.{t.ext}</span>
            </MenuItem>
          ))}
        </PopupMenu>
      )}
    </div>
  );
}

export type TreeAction =
  | "open"
  | "openExternal"
  | "createKb"
  | "newFile"
  | "newFolder"
  | "rename"
  | "delete"
  | "copyPath"
  | "copyVaultPath"
  | "reveal";

export function TreeContextMenu(props: {
  target: TreeTarget;
  x: number;
  y: number;
  /** Offered when the Knowledge Base is part of the window. */
  canCreateKb: boolean;
  onAction(action: TreeAction, target: TreeTarget): void;
  onClose(): void;
}) {
  const { target } = props;
  const pick = (a: TreeAction) => () => {
    props.onClose();
    props.onAction(a, target);
  };
  return (
    <PopupMenu x={props.x} y={props.y} onClose={props.onClose} className="context-menu" label="File actions">
      {target.kind === "file" && (
        <>
          <MenuItem onSelect={pick("open")}>Open</MenuItem>
          <MenuItem onSelect={pick("openExternal")}>Open with default app</MenuItem>
          {props.canCreateKb && <MenuItem onSelect={pick("createKb")}>New KB entry from this file</MenuItem>}
        </>
      )}
      <MenuItem onSelect={pick("newFile")}>New File</MenuItem>
      <MenuItem onSelect={pick("newFolder")}>New Folder</MenuItem>
      <MenuDivider />
      <MenuItem onSelect={pick("rename")}>Rename</MenuItem>
      <MenuItem onSelect={pick("delete")}>Delete</MenuItem>
      <MenuDivider />
      <MenuItem onSelect={pick("copyPath")}>Copy Path</MenuItem>
      <MenuItem onSelect={pick("copyVaultPath")}>Copy Vault Path</MenuItem>
      <MenuItem onSelect={pick("reveal")}>{revealLabel()}</MenuItem>
    </PopupMenu>
  );
}

function lastSegment(path: string): string {
  const segs = path.replace(/[\\/]+$/, "").split(/[\\/]/);
  return segs[segs.length - 1] || path;
}

export function RecentFilesDialog(props: { files: readonly string[]; onPick(path: string): void; onClose(): void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") props.onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });
  return (
    <div className="dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && props.onClose()}>
      <div className="dialog recent-dialog" role="dialog" aria-label="Recent files">
        <h2 className="dialog-title">Recent files</h2>
        {props.files.length === 0 ? (
          <p>No recent files yet.</p>
        ) : (
          <div className="recent-list">
            {props.files.map((p) => (
              <button
                key={p}
                type="button"
                className="recent-item"
                title={p}
                onClick={() => {
                  props.onClose();
                  props.onPick(p);
                }}
              >
                <strong>{lastSegment(p)}</strong>
                <span className="recent-path">{p}</span>
              </button>
            ))}
          </div>
        )}
        <div className="dialog-actions">
          <button type="button" onClick={props.onClose}>
            Cancel
          </button>
        </div>
      </div>
    </div>
  );
}

export type { TreeTarget };
