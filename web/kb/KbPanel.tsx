// The Knowledge Base list: search, drafts, types and sort above the entries.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { IconChevronDown, IconPlus, IconRefresh } from "@tabler/icons-react";
import { loadKbSort, saveKbSort, searchKbEntries, type KbListEntry, type KbSort } from "./entries";
import { conflictCopyNote, draftCount, draftLabel, dragWidth, shownEntries, typeLabel } from "./listModel";
import { SwipeRow, type SwipeSide } from "./SwipeRow";
import { revealLabel } from "../ui/platformWords";
import { useDismiss } from "../ui/useDismiss";

export type KbPanelProps = {
  root: string;
  width: number;
  onWidthChange(width: number): void;
  refreshToken: number;
  activePath: string | null;
  types: readonly { value: string; label: string }[];
  onChooseFolder(): void;
  onNewEntry(): void;
  onOpenEntry(path: string, options?: { permanent?: boolean }): void;
  onContextMenu(x: number, y: number, entry: KbListEntry): void;
  actionsAtBottom?: boolean;
  onResync?: () => void;
  syncing?: boolean;
  /** Given on phones: rows swipe to uncover a delete action instead of offering a context menu. */
  onDeleteEntry?: (entry: KbListEntry) => void;
};

const SEARCH_DELAY_MS = 200;
/** Rows drawn at first; more follow as the list is scrolled, so a large Knowledge Base paints at once. */
const ROWS_AT_A_TIME = 200;

function useOutsideClose(open: boolean, close: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useDismiss(open, [ref], close);
  return ref;
}

export function KbEntryRow({ item }: { item: KbListEntry }) {
  const conflict = conflictCopyNote(item.filename);
  return (
    <>
      <span className="kb-entry-title">
        {item.status === "inbox" && <span className="kb-entry-inbox" aria-label="draft" role="img" />}
        {item.title || item.filename}
      </span>
      {conflict && <span className="kb-entry-conflict">{conflict}</span>}
      {item.snippet && <span className="kb-entry-snippet">{item.snippet}</span>}
      {item.tags?.length > 0 && (
        <span className="kb-entry-tags">
          {item.tags.map((t) => (
            <span key={t} className="kb-tag-chip">
              {t}
            </span>
          ))}
        </span>
      )}
    </>
  );
}

export function KbPanel(p: KbPanelProps) {
  const [search, setSearch] = useState("");
  const [entries, setEntries] = useState<KbListEntry[]>([]);
  const [types, setTypes] = useState<string[]>([]);
  const [draftsOnly, setDraftsOnly] = useState(false);
  const [sort, setSort] = useState<KbSort>(loadKbSort);
  const [menu, setMenu] = useState<"type" | "sort" | null>(null);
  const menuRef = useOutsideClose(menu !== null, () => setMenu(null));

  // A load whose inputs changed before it finished is dropped.
  useEffect(() => {
    if (!p.root) {
      setEntries([]);
      return;
    }
    let live = true;
    const load = () =>
      void searchKbEntries(p.root, search).then((list) => {
        if (live) setEntries(list);
      });
    if (search.trim() === "") load();
    const timer = search.trim() === "" ? null : setTimeout(load, SEARCH_DELAY_MS);
    return () => {
      live = false;
      if (timer) clearTimeout(timer);
    };
  }, [p.root, search, p.refreshToken]);

  const shown = shownEntries(entries, { search, types, draftsOnly, sort });
  const [rowLimit, setRowLimit] = useState(ROWS_AT_A_TIME);
  useEffect(() => setRowLimit(ROWS_AT_A_TIME), [entries, types, draftsOnly, sort]);
  const drafts = draftCount(entries);
  // At most one row shows its actions; revealing another closes the first.
  const [revealed, setRevealed] = useState<{ path: string; side: SwipeSide } | null>(null);
  const swipe = !!p.onDeleteEntry;

  const startDrag = (e: ReactMouseEvent) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const startX = e.clientX;
    const startWidth = p.width;
    const move = (m: MouseEvent) => p.onWidthChange(dragWidth(startWidth, m.clientX - startX));
    const up = () => {
      window.removeEventListener("mousemove", move);
      window.removeEventListener("mouseup", up);
    };
    window.addEventListener("mousemove", move);
    window.addEventListener("mouseup", up);
  };

  const actions = p.root && (
    <div className="kb-panel-actions">
      <input
        className="kb-panel-search"
        type="search"
        placeholder="Search…"
        aria-label="Search knowledge base"
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <button type="button" className="kb-new" title={p.actionsAtBottom ? undefined : "New KB entry (Ctrl+Alt+K captures clipboard)"} onClick={p.onNewEntry}>
        <IconPlus size={15} stroke={1.8} aria-hidden="true" /> New
      </button>
    </div>
  );

  return (
    <aside className={swipe ? "kb-panel kb-panel-mobile" : "kb-panel"} style={swipe ? undefined : { width: p.width }}>
      <div className="kb-panel-header">
        <span className="kb-panel-title">Knowledge Base</span>
        {p.onResync && (
          <button type="button" className={p.syncing ? "kb-resync kb-resync-running" : "kb-resync"} title="Sync now" aria-label="Sync now" disabled={p.syncing} onClick={p.onResync}>
            <IconRefresh size={14} stroke={1.8} aria-hidden="true" /> {p.syncing ? "Syncing…" : "Sync"}
          </button>
        )}
      </div>
      {!p.root ? (
        <div className="kb-panel-empty">
          <p>Choose a folder to store your Knowledge Base.</p>
          <button type="button" onClick={p.onChooseFolder}>
            Choose folder…
          </button>
        </div>
      ) : (
        <>
          {!p.actionsAtBottom && actions}
          <div className="kb-panel-filters" ref={menuRef}>
            <button
              type="button"
              className={draftsOnly ? "kb-inbox-toggle active" : "kb-inbox-toggle"}
              aria-pressed={draftsOnly}
              title="Show only drafts (un-triaged entries)"
              onClick={() => setDraftsOnly((d) => !d)}
            >
              {draftLabel(drafts)}
            </button>
            <span className="kb-menu-anchor">
              <button type="button" className="kb-typefilter" aria-haspopup="menu" aria-expanded={menu === "type"} onClick={() => setMenu(menu === "type" ? null : "type")}>
                {typeLabel(types.length)} <IconChevronDown size={12} aria-hidden="true" />
              </button>
              {menu === "type" && (
                <div className="kb-menu" role="menu">
                  {p.types.map((t) => (
                    <label key={t.value} className="kb-menu-item" role="menuitemcheckbox" aria-checked={types.includes(t.value)}>
                      <input
                        type="checkbox"
                        checked={types.includes(t.value)}
                        onChange={() => setTypes((c) => (c.includes(t.value) ? c.filter((x) => x !== t.value) : [...c, t.value]))}
                      />
                      {t.label}
                    </label>
                  ))}
                  {types.length > 0 && (
                    <button type="button" className="kb-menu-item" role="menuitem" onClick={() => setTypes([])}>
                      Clear
                    </button>
                  )}
                </div>
              )}
            </span>
            <span className="kb-menu-anchor">
              <button type="button" className="kb-sort" title={menu === "sort" ? undefined : "Sort order"} aria-haspopup="menu" aria-expanded={menu === "sort"} onClick={() => setMenu(menu === "sort" ? null : "sort")}>
                {sort === "updated" ? "Updated" : "Created"} <IconChevronDown size={12} aria-hidden="true" />
              </button>
              {menu === "sort" && (
                <div className="kb-menu" role="menu">
                  {(["created", "updated"] as const).map((s) => (
                    <button
                      type="button"
                      key={s}
                      className="kb-menu-item"
                      role="menuitemradio"
                      aria-checked={sort === s}
                      onClick={() => {
                        setSort(s);
                        saveKbSort(s);
                        setMenu(null);
                      }}
                    >
                      {s === "updated" ? "Updated date" : "Created date"}
                    </button>
                  ))}
                </div>
              )}
            </span>
          </div>
          <div
            className="kb-panel-list"
            role="list"
            onScroll={(e) => {
              const el = e.currentTarget;
              if (rowLimit < shown.length && el.scrollTop + el.clientHeight > el.scrollHeight - 400) setRowLimit((n) => n + ROWS_AT_A_TIME);
            }}
          >
            {shown.length === 0 ? (
              <div className="kb-panel-none">{search.trim() ? "No matches." : "No entries yet."}</div>
            ) : (
              shown.slice(0, rowLimit).map((item) =>
                swipe ? (
                  <div role="listitem" key={item.path}>
                    <SwipeRow
                      reveal={revealed?.path === item.path ? revealed.side : "none"}
                      onReveal={(side) => setRevealed(side === "none" ? null : { path: item.path, side })}
                      onOpen={() => p.onOpenEntry(item.path)}
                      onDelete={() => {
                        setRevealed(null);
                        p.onDeleteEntry?.(item);
                      }}
                      frontClassName={["kb-entry", item.path === p.activePath ? "kb-entry-active" : ""].filter(Boolean).join(" ")}
                    >
                      <KbEntryRow item={item} />
                    </SwipeRow>
                  </div>
                ) : (
                  <button
                    type="button"
                    role="listitem"
                    key={item.path}
                    title={item.title}
                    className={["kb-entry", item.path === p.activePath ? "kb-entry-active" : ""].filter(Boolean).join(" ")}
                    onClick={() => p.onOpenEntry(item.path)}
                    onDoubleClick={() => p.onOpenEntry(item.path, { permanent: true })}
                    onContextMenu={(e) => {
                      e.preventDefault();
                      p.onContextMenu(e.clientX, e.clientY, item);
                    }}
                  >
                    <KbEntryRow item={item} />
                  </button>
                ),
              )
            )}
          </div>
          {p.actionsAtBottom && actions}
        </>
      )}
      {!swipe && <div className="kb-resize" role="separator" aria-label="Resize sidebar" onMouseDown={startDrag} />}
    </aside>
  );
}

/** The entry's right-click menu: open as a document, show in its folder, delete. */
export function KbEntryMenu(p: { x: number; y: number; onOpen(): void; onReveal(): void; onDelete(): void; onClose(): void }) {
  const ref = useOutsideClose(true, p.onClose);
  const pick = (f: () => void) => () => {
    f();
    p.onClose();
  };
  return (
    <div ref={ref} className="kb-context-menu" role="menu" style={{ position: "fixed", left: p.x, top: p.y }}>
      <button type="button" role="menuitem" onClick={pick(p.onOpen)}>
        Open
      </button>
      <button type="button" role="menuitem" onClick={pick(p.onReveal)}>
        {revealLabel()}
      </button>
      <button type="button" role="menuitem" className="kb-context-danger" onClick={pick(p.onDelete)}>
        Delete
      </button>
    </div>
  );
}
