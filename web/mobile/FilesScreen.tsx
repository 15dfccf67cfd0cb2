// The "Files" section: the current folder of the current root, its rows, the
// folder menu behind the root's title, and the filter and "New" at the bottom.
import { useEffect, useRef, useState, type ReactNode } from "react";
import {
  IconCalendar,
  IconChevronDown,
  IconChevronLeft,
  IconChevronRight,
  IconCloud,
  IconFile,
  IconFileCode,
  IconFileText,
  IconFolder,
  IconFolderPlus,
  IconFolderShare,
  IconPlus,
  IconSearch,
  IconX,
} from "@tabler/icons-react";
import { SwipeRow, type SwipeSide } from "../kb";
import { useDismiss } from "../ui/useDismiss";
import type { DirEntry, MobileExtVault } from "./files";
import { filterEntries, folderTitle, isAtRoot, pickedFolderRoot, rowKind, type RowKind } from "./filesModel";

export interface FilesScreenProps {
  notesRoot: string;
  root: string;
  folder: string;
  rootTitle: string;
  vaults: readonly MobileExtVault[];
  vaultNames: ReadonlyMap<string, string>;
  entries: readonly DirEntry[];
  filter: string;
  onFilter(text: string): void;
  onUp(): void;
  onOpen(entry: DirEntry): void;
  onChooseRoot(root: string): void;
  onRemoveVault(v: MobileExtVault): void;
  onPickFolder(): void;
  onNewFile(ext: "md" | "txt"): void;
  onNewFolder(name: string): Promise<boolean>;
  onDelete(entry: DirEntry): void;
  onMakeKbEntry(entry: DirEntry): void;
}

const ICON = { size: 20, stroke: 1.8, "aria-hidden": true } as const;

const ROW_ICONS: Record<RowKind, ReactNode> = {
  folder: <IconFolder {...ICON} />,
  plan: <IconCalendar {...ICON} />,
  markdown: <IconFileText {...ICON} />,
  code: <IconFileCode {...ICON} />,
  file: <IconFile {...ICON} />,
};

export function FilesScreen(p: FilesScreenProps) {
  const [newMenu, setNewMenu] = useState(false);
  const [folderMenu, setFolderMenu] = useState(false);
  const [folderName, setFolderName] = useState<string | null>(null);
  const [revealed, setRevealed] = useState<{ path: string; side: SwipeSide } | null>(null);
  const titleRef = useRef<HTMLButtonElement>(null);
  const folderMenuRef = useRef<HTMLDivElement>(null);
  const newRef = useRef<HTMLDivElement>(null);
  useDismiss(folderMenu, [titleRef, folderMenuRef], () => setFolderMenu(false));
  useDismiss(newMenu, [newRef], () => setNewMenu(false));

  // Another folder starts with every menu and bar closed.
  useEffect(() => {
    setNewMenu(false);
    setFolderMenu(false);
    setFolderName(null);
    setRevealed(null);
  }, [p.folder]);

  const atRoot = isAtRoot(p.root, p.folder);
  const shown = filterEntries(p.entries, p.filter);

  const createFolder = async () => {
    const name = folderName?.trim();
    if (!name) return;
    if (await p.onNewFolder(name)) setFolderName(null);
  };

  return (
    <section className="mobile-screen" aria-label="Files">
      <header className="mobile-topbar">
        {atRoot ? (
          <button
            ref={titleRef}
            type="button"
            className="mobile-root-title"
            aria-haspopup="menu"
            aria-expanded={folderMenu}
            onClick={() => setFolderMenu((o) => !o)}
          >
            <span className="mobile-title-text">{p.rootTitle}</span>
            <IconChevronDown {...ICON} />
          </button>
        ) : (
          <>
            <button type="button" className="mobile-icon-btn" aria-label="Up" title="Up" onClick={p.onUp}>
              <IconChevronLeft {...ICON} />
            </button>
            <h1 className="mobile-title-text">{folderTitle(p.folder)}</h1>
          </>
        )}
      </header>
      {folderMenu && (
        <div ref={folderMenuRef} className="mobile-menu mobile-folder-menu" role="menu">
          <button type="button" role="menuitem" onClick={() => { setFolderMenu(false); p.onChooseRoot(p.notesRoot); }}>
            <IconFolder {...ICON} />
            <span>Files (in app)</span>
          </button>
          {p.vaults.map((v) => {
            const name = p.vaultNames.get(v.bookmarkId) ?? v.name;
            return (
              <div key={v.bookmarkId} className="mobile-menu-row">
                <button type="button" role="menuitem" onClick={() => { setFolderMenu(false); p.onChooseRoot(pickedFolderRoot(v)); }}>
                  <IconCloud {...ICON} />
                  <span>{name}</span>
                </button>
                <button type="button" className="mobile-icon-btn" aria-label={`Remove ${name}`} title={`Remove ${name}`} onClick={() => p.onRemoveVault(v)}>
                  <IconX {...ICON} />
                </button>
              </div>
            );
          })}
          <div className="mobile-menu-separator" role="separator" />
          <button type="button" role="menuitem" onClick={() => { setFolderMenu(false); p.onPickFolder(); }}>
            <IconFolderShare {...ICON} />
            <span>Open folder from Files…</span>
          </button>
        </div>
      )}
      {folderName !== null && (
        <div className="mobile-newfolder-bar">
          <IconFolderPlus {...ICON} />
          <input
            autoFocus
            value={folderName}
            placeholder="Folder name"
            aria-label="Folder name"
            onChange={(e) => setFolderName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") void createFolder();
              else if (e.key === "Escape") setFolderName(null);
            }}
          />
          <button type="button" onClick={() => setFolderName(null)}>
            Cancel
          </button>
          <button type="button" className="mobile-primary" disabled={!folderName.trim()} onClick={() => void createFolder()}>
            Create
          </button>
        </div>
      )}
      <div className="mobile-list" role="list">
        {p.entries.length === 0 ? (
          <p className="mobile-empty">Empty. Tap “New” below to create a file.</p>
        ) : shown.length === 0 ? (
          <p className="mobile-empty">No files match “{p.filter.trim()}”.</p>
        ) : (
          shown.map((e) => {
            const kind = rowKind(e);
            return (
              <div role="listitem" key={e.path}>
                <SwipeRow
                  reveal={revealed?.path === e.path ? revealed.side : "none"}
                  onReveal={(side) => setRevealed(side === "none" ? null : { path: e.path, side })}
                  onOpen={() => p.onOpen(e)}
                  onDelete={() => {
                    setRevealed(null);
                    p.onDelete(e);
                  }}
                  onSecondary={e.isDir ? undefined : () => {
                    setRevealed(null);
                    p.onMakeKbEntry(e);
                  }}
                  frontClassName={`mobile-row mobile-row-${kind}`}
                >
                  <span className="mobile-row-icon">{ROW_ICONS[kind]}</span>
                  <span className="mobile-row-name">{e.name}</span>
                  {e.isPlan && !e.isDir && <span className="mobile-badge">Plan</span>}
                  {e.isDir && <IconChevronRight {...ICON} className="mobile-row-chevron" />}
                </SwipeRow>
              </div>
            );
          })
        )}
      </div>
      <footer className="mobile-bottombar">
        <label className="mobile-filter">
          <IconSearch {...ICON} />
          <input
            value={p.filter}
            placeholder="Filter this folder…"
            aria-label="Filter this folder…"
            autoCapitalize="off"
            autoCorrect="off"
            spellCheck={false}
            onChange={(e) => p.onFilter(e.target.value)}
          />
          {p.filter && (
            <button type="button" className="mobile-icon-btn" aria-label="Clear filter" title="Clear filter" onClick={() => p.onFilter("")}>
              <IconX {...ICON} />
            </button>
          )}
        </label>
        <div className="mobile-new" ref={newRef}>
          <button type="button" className="mobile-new-btn" aria-haspopup="menu" aria-expanded={newMenu} onClick={() => setNewMenu((o) => !o)}>
            <IconPlus {...ICON} />
            <span>New</span>
          </button>
          {newMenu && (
            <div className="mobile-menu mobile-new-menu" role="menu">
              <button type="button" role="menuitem" onClick={() => { setNewMenu(false); setFolderName(""); }}>
                <IconFolderPlus {...ICON} />
                <span> Folder</span>
              </button>
              <button type="button" role="menuitem" onClick={() => { setNewMenu(false); p.onNewFile("txt"); }}>
                <IconFile {...ICON} />
                <span> Text</span>
              </button>
              <button type="button" role="menuitem" onClick={() => { setNewMenu(false); p.onNewFile("md"); }}>
                <IconFileText {...ICON} />
                <span> Markdown</span>
              </button>
            </div>
          )}
        </div>
      </footer>
    </section>
  );
}
