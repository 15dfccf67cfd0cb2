import { IconChevronDown, IconPlus, IconPointFilled, IconX } from "@tabler/icons-react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from "react";
import { editorKindForPath } from "../editor";
import { MenuDivider, MenuItem, PopupMenu } from "./SidebarMenus";
import { FileIcon, FileTypeIcon, KbIcon, PinIcon, PlanIcon } from "./icons";
import { folderSwatch, type NewFileType } from "./Sidebar";
import "../styles/tabs.css";
import { revealLabel } from "../ui/platformWords";
import { useDismiss } from "../ui/useDismiss";
import { isDirty } from "./tabs";

/** The tab fields the bar reads. */
export interface TabBarTab {
  id: string;
  name: string;
  path: string | null;
  openedText: string;
  savedContent: string;
  dirty?: boolean;
  vaultId?: string;
  pinned?: boolean;
  ephemeral?: boolean;
}

export interface TabBarVault {
  id: string;
  colorHue: number;
}

export interface TabBarProps {
  tabs: readonly TabBarTab[];
  vaults: readonly TabBarVault[];
  activeTabId: string | null;
  layout?: "single" | "multi";
  maxRows?: number;
  fileTypes: readonly NewFileType[];
  tabTooltip?: (tab: TabBarTab) => string;
  onActivate(id: string): void;
  onClose(id: string): void;
  onNewType(ext: string): void;
  onOpen(): void;
  onReorder(draggedId: string, targetId: string): void;
  onTogglePin(id: string): void;
  onCloseOthers(id: string): void;
  onCloseToRight(id: string): void;
  onReload(id: string): void;
  onRename(id: string): void;
  onCopyPath(id: string): void;
  onReveal(id: string): void;
  /** The neighbours below join the menus when they are part of the window. */
  onNewPlan?: () => void;
  onNewKb?: () => void;
  onCreateKb?: (id: string) => void;
}

const DRAG_THRESHOLD = 5;


interface DragState {
  id: string;
  x: number;
  y: number;
  dragging: boolean;
  pointerId: number;
}

export function TabBar(props: TabBarProps) {
  const { tabs, activeTabId, layout = "single", maxRows = 3 } = props;
  const [drag, setDrag] = useState<DragState | null>(null);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [context, setContext] = useState<{ id: string; x: number; y: number } | null>(null);
  const [allMenu, setAllMenu] = useState<{ x: number; y: number } | null>(null);
  const [newMenu, setNewMenu] = useState<{ x: number; y: number } | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const pinnedRef = useRef<HTMLDivElement>(null);
  const allButton = useRef<HTMLButtonElement>(null);
  const newButton = useRef<HTMLButtonElement>(null);
  const dragRef = useRef<DragState | null>(null);

  const pinned = tabs.filter((t) => t.pinned);
  const others = tabs.filter((t) => !t.pinned);

  // Keep the active tab in view with the least movement.
  useEffect(() => {
    if (!activeTabId) return;
    const root = scrollRef.current?.parentElement ?? null;
    const el = root?.querySelector<HTMLElement>(`[data-tab-id="${CSS.escape(activeTabId)}"]`);
    el?.scrollIntoView({ block: "nearest", inline: "nearest" });
  }, [activeTabId]);

  const wheelSideways = (e: React.WheelEvent<HTMLDivElement>) => {
    const el = e.currentTarget;
    if (el.scrollWidth <= el.clientWidth) return;
    el.scrollLeft += e.deltaY !== 0 ? e.deltaY : e.deltaX;
  };

  const onPointerDown = (e: ReactPointerEvent<HTMLDivElement>, id: string) => {
    if (e.button !== 0) return;
    if ((e.target as HTMLElement).closest(".tab-close")) return;
    const d = { id, x: e.clientX, y: e.clientY, dragging: false, pointerId: e.pointerId };
    dragRef.current = d;
    setDrag(d);
    e.currentTarget.setPointerCapture(e.pointerId);
  };

  const onPointerMove = (e: ReactPointerEvent<HTMLDivElement>) => {
    const d = dragRef.current;
    if (!d) return;
    if (!d.dragging) {
      if (Math.hypot(e.clientX - d.x, e.clientY - d.y) < DRAG_THRESHOLD) return;
      d.dragging = true;
      setDrag({ ...d });
    }
    const under = document.elementFromPoint(e.clientX, e.clientY)?.closest<HTMLElement>("[data-tab-id]");
    const target = under?.dataset.tabId ?? null;
    setDropTarget(target && target !== d.id ? target : null);
  };

  const endDrag = (e: ReactPointerEvent<HTMLDivElement>, cancelled: boolean) => {
    const d = dragRef.current;
    if (!d) return;
    if (!cancelled) {
      if (d.dragging) {
        if (dropTarget) props.onReorder(d.id, dropTarget);
      } else {
        props.onActivate(d.id);
      }
    }
    if (e.currentTarget.hasPointerCapture(d.pointerId)) e.currentTarget.releasePointerCapture(d.pointerId);
    dragRef.current = null;
    setDrag(null);
    setDropTarget(null);
  };

  // One tab stop for the bar: arrows move between the tabs, Enter or Space shows one.
  const onTabKey = (e: React.KeyboardEvent<HTMLDivElement>, id: string) => {
    if (e.target !== e.currentTarget) return;
    if (e.key === "Enter" || e.key === " ") {
      e.preventDefault();
      props.onActivate(id);
      return;
    }
    const list = [...(e.currentTarget.closest('[role="tablist"]')?.querySelectorAll<HTMLElement>('[role="tab"]') ?? [])];
    const at = list.indexOf(e.currentTarget);
    const to: Record<string, number> = {
      ArrowRight: at + 1,
      ArrowDown: at + 1,
      ArrowLeft: at - 1,
      ArrowUp: at - 1,
      Home: 0,
      End: list.length - 1,
    };
    if (!(e.key in to) || list.length === 0) return;
    e.preventDefault();
    const next = list[(to[e.key] + list.length) % list.length];
    next.focus();
    next.scrollIntoView({ block: "nearest", inline: "nearest" });
  };

  const renderTab = (tab: TabBarTab) => {
    const vault = tab.vaultId ? props.vaults.find((v) => v.id === tab.vaultId) : undefined;
    const classes = ["tab"];
    if (tab.pinned) classes.push("pinned");
    if (tab.id === activeTabId) classes.push("active");
    if (tab.ephemeral) classes.push("ephemeral");
    if (dropTarget === tab.id) classes.push("drop-target");
    if (drag?.dragging && drag.id === tab.id) classes.push("dragging");
    const tooltip = vault && props.tabTooltip ? props.tabTooltip(tab) : (tab.path ?? tab.name);
    return (
      <div
        key={tab.id}
        role="tab"
        aria-selected={tab.id === activeTabId}
        tabIndex={tab.id === (activeTabId ?? tabs[0]?.id) ? 0 : -1}
        onKeyDown={(e) => onTabKey(e, tab.id)}
        data-tab-id={tab.id}
        className={classes.join(" ")}
        title={tooltip}
        onPointerDown={(e) => onPointerDown(e, tab.id)}
        onPointerMove={onPointerMove}
        onPointerUp={(e) => endDrag(e, false)}
        onPointerCancel={(e) => endDrag(e, true)}
        onMouseDown={(e) => {
          if (e.button === 1) e.preventDefault();
        }}
        onAuxClick={(e) => {
          if (e.button !== 1) return;
          e.preventDefault();
          props.onClose(tab.id);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          dragRef.current = null;
          setDrag(null);
          setDropTarget(null);
          setContext({ id: tab.id, x: e.clientX, y: e.clientY });
        }}
      >
        {vault && <span className="tab-vault-bar" style={{ background: folderSwatch(vault.colorHue) }} />}
        {tab.pinned && (
          <span className="tab-pin">
            <PinIcon />
          </span>
        )}
        <span className="tab-name">{tab.name}</span>
        {isDirty(tab) && (
          <span className="tab-dirty" aria-label="Unsaved changes">
            <IconPointFilled size={12} aria-hidden />
          </span>
        )}
        <span
          className="tab-close"
          role="button"
          aria-label={`Close ${tab.name}`}
          onPointerDown={(e) => e.stopPropagation()}
          onClick={(e) => {
            e.stopPropagation();
            props.onClose(tab.id);
          }}
        >
          <IconX size={13} stroke={2} aria-hidden />
        </span>
      </div>
    );
  };

  const newButtonEl = (
    <button
      ref={newButton}
      type="button"
      className="tab-new"
      aria-label="New file"
      title="New file (Ctrl+T for Markdown)"
      onClick={() => {
        if (newMenu) return setNewMenu(null);
        const r = newButton.current!.getBoundingClientRect();
        setNewMenu({ x: r.left, y: r.bottom + 4 });
      }}
    >
      <IconPlus size={16} stroke={2} aria-hidden />
    </button>
  );

  return (
    <div className={layout === "multi" ? "tabbar multi" : "tabbar single"} role="tablist" aria-label="Open tabs">
      {layout === "multi" ? (
        <div
          ref={scrollRef}
          className="tabs-wrap"
          style={{ maxHeight: maxRows * 33, ["--tab-rows" as string]: String(maxRows) }}
        >
          {pinned.map(renderTab)}
          {others.map(renderTab)}
          {newButtonEl}
        </div>
      ) : (
        <>
          {pinned.length > 0 && (
            <>
              <div ref={pinnedRef} className="tabs-pinned" onWheel={wheelSideways}>
                {pinned.map(renderTab)}
              </div>
              <div className="tabs-divider" />
            </>
          )}
          <div ref={scrollRef} className="tabs-scroll" onWheel={wheelSideways}>
            {others.map(renderTab)}
          </div>
          <button
            ref={allButton}
            type="button"
            className="tab-all"
            aria-label="All open tabs"
            title="All open tabs"
            onClick={() => {
              if (allMenu) return setAllMenu(null);
              const r = allButton.current!.getBoundingClientRect();
              setAllMenu({ x: r.right, y: r.bottom + 4 });
            }}
          >
            <IconChevronDown size={15} stroke={2} aria-hidden />
          </button>
          {newButtonEl}
        </>
      )}
      {context && <TabContextMenu {...props} {...context} dismiss={() => setContext(null)} />}
      {allMenu && (
        <AllTabsMenu
          tabs={tabs}
          activeTabId={activeTabId}
          right={allMenu.x}
          top={allMenu.y}
          ignore={allButton}
          onPick={(id) => {
            setAllMenu(null);
            props.onActivate(id);
          }}
          onClose={() => setAllMenu(null)}
        />
      )}
      {newMenu && (
        <PopupMenu x={newMenu.x} y={newMenu.y} onClose={() => setNewMenu(null)} ignore={newButton} label="New file">
          <NewMenuItems
            {...props}
            close={() => setNewMenu(null)}
          />
        </PopupMenu>
      )}
    </div>
  );
}

function NewMenuItems(props: TabBarProps & { close(): void }) {
  const pick = (fn: () => void) => () => {
    props.close();
    fn();
  };
  return (
    <>
      <MenuItem onSelect={pick(() => props.onNewType("md"))}>
        <FileTypeIcon ext="md" /> Markdown (.md)
      </MenuItem>
      <MenuItem onSelect={pick(() => props.onNewType("txt"))}>
        <FileTypeIcon ext="txt" /> Text (.txt)
      </MenuItem>
      {props.onNewPlan && (
        <MenuItem onSelect={pick(props.onNewPlan)}>
          <PlanIcon /> Project Plan
        </MenuItem>
      )}
      {props.onNewKb && (
        <MenuItem onSelect={pick(props.onNewKb)}>
          <KbIcon /> KB entry
        </MenuItem>
      )}
      <MenuDivider />
      {props.fileTypes
        .filter((t) => t.ext !== "md" && t.ext !== "txt")
        .map((t) => (
          <MenuItem key={t.ext} className="menu-indented" onSelect={pick(() => props.onNewType(t.ext))}>
            {t.label}
          </MenuItem>
        ))}
      <MenuDivider />
      <MenuItem onSelect={pick(props.onOpen)}>Open file…</MenuItem>
    </>
  );
}

function TabContextMenu(props: TabBarProps & { id: string; x: number; y: number; dismiss(): void }) {
  const { tabs, id } = props;
  const index = tabs.findIndex((t) => t.id === id);
  const tab = tabs[index];
  if (!tab) return null;
  const others = tabs.length - 1;
  const toRight = tabs.length - index - 1;
  const hasPath = tab.path !== null;
  const kind = editorKindForPath(tab.path ?? tab.name);
  const pick = (fn: (id: string) => void) => () => {
    props.dismiss();
    fn(id);
  };
  return (
    <PopupMenu x={props.x} y={props.y} onClose={props.dismiss} className="context-menu" label="Tab actions">
      <MenuItem onSelect={pick(props.onTogglePin)}>{tab.pinned ? "Unpin tab" : "Pin tab"}</MenuItem>
      <MenuDivider />
      <MenuItem onSelect={pick(props.onClose)}>Close</MenuItem>
      <MenuItem disabled={others === 0} onSelect={pick(props.onCloseOthers)}>{`Close Others (${others})`}</MenuItem>
      <MenuItem disabled={toRight === 0} onSelect={pick(props.onCloseToRight)}>{`Close All to the Right (${toRight})`}</MenuItem>
      <MenuDivider />
      <MenuItem disabled={!hasPath} onSelect={pick(props.onRename)}>
        Rename…
      </MenuItem>
      <MenuItem disabled={!hasPath} onSelect={pick(props.onReload)}>
        Reload from disk
      </MenuItem>
      {props.onCreateKb && (kind === "markdown" || kind === "text") && (
        <>
          <MenuDivider />
          <MenuItem onSelect={pick(props.onCreateKb)}>New KB entry from tab</MenuItem>
        </>
      )}
      <MenuDivider />
      <MenuItem disabled={!hasPath} onSelect={pick(props.onCopyPath)}>
        Copy Path
      </MenuItem>
      <MenuItem disabled={!hasPath} onSelect={pick(props.onReveal)}>
        {revealLabel()}
      </MenuItem>
    </PopupMenu>
  );
}

function AllTabsMenu(props: {
  tabs: readonly TabBarTab[];
  activeTabId: string | null;
  right: number;
  top: number;
  ignore: React.RefObject<HTMLElement | null>;
  onPick(id: string): void;
  onClose(): void;
}) {
  const pinned = props.tabs.filter((t) => t.pinned);
  const others = props.tabs.filter((t) => !t.pinned);
  const ref = useRef<HTMLDivElement>(null);
  const [left, setLeft] = useState<number | null>(null);
  useEffect(() => {
    const w = ref.current?.getBoundingClientRect().width ?? 0;
    setLeft(Math.max(6, Math.min(props.right, window.innerWidth - 6) - w));
  }, [props.right]);
  useDismiss(true, [ref, props.ignore], props.onClose);
  const row = (t: TabBarTab, icon: ReactNode) => (
    <button
      key={t.id}
      type="button"
      role="menuitem"
      className={t.id === props.activeTabId ? "menu-item active" : "menu-item"}
      onClick={() => props.onPick(t.id)}
    >
      {icon} {t.name}
      {isDirty(t) && (
        <span className="tab-dirty" aria-label="Unsaved changes">
          {" "}
          <IconPointFilled size={12} aria-hidden />
        </span>
      )}
    </button>
  );
  return (
    <div
      ref={ref}
      className="menu all-tabs-menu"
      role="menu"
      aria-label="All open tabs"
      style={{ top: props.top, left: left ?? props.right, visibility: left === null ? "hidden" : "visible" }}
    >
      {pinned.length > 0 && <div className="menu-heading">Pinned</div>}
      {pinned.map((t) => row(t, <PinIcon />))}
      {pinned.length > 0 && others.length > 0 && <MenuDivider />}
      <div className="menu-heading">{`Open (${others.length})`}</div>
      {others.map((t) => row(t, <FileIcon name={t.name} />))}
    </div>
  );
}
