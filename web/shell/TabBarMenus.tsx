// The tab bar's three menus: "New file", a tab's own actions, and the list of
// every open tab for when they no longer fit.
import { IconPointFilled } from "@tabler/icons-react";
import { useEffect, useRef, useState, type ReactNode } from "react";
import { editorKindForPath } from "../editor";
import { revealLabel } from "../ui/platformWords";
import { useDismiss } from "../ui/useDismiss";
import { FileIcon, FileTypeIcon, KbIcon, PinIcon, PlanIcon } from "./icons";
import { MenuDivider, MenuItem, PopupMenu } from "./SidebarMenus";
import { isDirty, type TabBarProps, type TabBarTab } from "./tabBarModel";

export function NewMenuItems(props: TabBarProps & { close(): void }) {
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

export function TabContextMenu(props: TabBarProps & { id: string; x: number; y: number; dismiss(): void }) {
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

export function AllTabsMenu(props: {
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
