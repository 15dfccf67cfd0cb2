// One tab of the bar: its name, pin, unsaved dot and close button, and what
// pointer and keys do on it. The bar owns the drag; a tab only reports it.
import { IconPointFilled, IconX } from "@tabler/icons-react";
import type { KeyboardEvent, PointerEvent as ReactPointerEvent } from "react";
import { PinIcon } from "./icons";
import { folderSwatch } from "./Sidebar";
import { isDirty, type TabBarTab, type TabBarVault } from "./tabBarModel";

export interface TabItemProps {
  tab: TabBarTab;
  vault: TabBarVault | undefined;
  active: boolean;
  /** The bar's one tab stop: the active tab, or the first when none is. */
  focusable: boolean;
  dropTarget: boolean;
  dragging: boolean;
  tooltip: string;
  onActivate(id: string): void;
  onClose(id: string): void;
  onPointerDown(e: ReactPointerEvent<HTMLDivElement>, id: string): void;
  onPointerMove(e: ReactPointerEvent<HTMLDivElement>): void;
  endDrag(e: ReactPointerEvent<HTMLDivElement>, cancelled: boolean): void;
  onContextMenu(id: string, x: number, y: number): void;
}

// One tab stop for the bar: arrows move between the tabs, Enter or Space shows one.
function onTabKey(e: KeyboardEvent<HTMLDivElement>, id: string, onActivate: (id: string) => void) {
  if (e.target !== e.currentTarget) return;
  if (e.key === "Enter" || e.key === " ") {
    e.preventDefault();
    onActivate(id);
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
}

export function TabItem(p: TabItemProps) {
  const { tab, vault } = p;
  const classes = ["tab"];
  if (tab.pinned) classes.push("pinned");
  if (p.active) classes.push("active");
  if (tab.ephemeral) classes.push("ephemeral");
  if (p.dropTarget) classes.push("drop-target");
  if (p.dragging) classes.push("dragging");
  return (
    <div
      role="tab"
      aria-selected={p.active}
      tabIndex={p.focusable ? 0 : -1}
      onKeyDown={(e) => onTabKey(e, tab.id, p.onActivate)}
      data-tab-id={tab.id}
      className={classes.join(" ")}
      title={p.tooltip}
      onPointerDown={(e) => p.onPointerDown(e, tab.id)}
      onPointerMove={p.onPointerMove}
      onPointerUp={(e) => p.endDrag(e, false)}
      onPointerCancel={(e) => p.endDrag(e, true)}
      onMouseDown={(e) => {
        if (e.button === 1) e.preventDefault();
      }}
      onAuxClick={(e) => {
        if (e.button !== 1) return;
        e.preventDefault();
        p.onClose(tab.id);
      }}
      onContextMenu={(e) => {
        e.preventDefault();
        p.onContextMenu(tab.id, e.clientX, e.clientY);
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
          p.onClose(tab.id);
        }}
      >
        <IconX size={13} stroke={2} aria-hidden />
      </span>
    </div>
  );
}
