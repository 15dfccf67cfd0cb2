// The window's row of open tabs, in one scrolling line or in wrapped rows:
// pinned tabs first, a "New file" button, and in one line a list of every tab
// for those scrolled out of sight. The tabs (./TabItem), their drag
// (./useTabDrag) and the menus (./TabBarMenus) are pieces of their own.
import { IconChevronDown, IconPlus } from "@tabler/icons-react";
import { useEffect, useRef, useState } from "react";
import "../styles/tabs.css";
import { PopupMenu } from "./SidebarMenus";
import { TabItem } from "./TabItem";
import { AllTabsMenu, NewMenuItems, TabContextMenu } from "./TabBarMenus";
import type { TabBarProps, TabBarTab } from "./tabBarModel";
import { useTabDrag } from "./useTabDrag";

export type { TabBarProps, TabBarTab, TabBarVault } from "./tabBarModel";

export function TabBar(props: TabBarProps) {
  const { tabs, activeTabId, layout = "single", maxRows = 3 } = props;
  const drag = useTabDrag(props.onActivate, props.onReorder);
  const [context, setContext] = useState<{ id: string; x: number; y: number } | null>(null);
  const [allMenu, setAllMenu] = useState<{ x: number; y: number } | null>(null);
  const [newMenu, setNewMenu] = useState<{ x: number; y: number } | null>(null);
  const scrollRef = useRef<HTMLDivElement>(null);
  const pinnedRef = useRef<HTMLDivElement>(null);
  const allButton = useRef<HTMLButtonElement>(null);
  const newButton = useRef<HTMLButtonElement>(null);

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

  const renderTab = (tab: TabBarTab) => {
    const vault = tab.vaultId ? props.vaults.find((v) => v.id === tab.vaultId) : undefined;
    return (
      <TabItem
        key={tab.id}
        tab={tab}
        vault={vault}
        active={tab.id === activeTabId}
        focusable={tab.id === (activeTabId ?? tabs[0]?.id)}
        dropTarget={drag.dropTarget === tab.id}
        dragging={drag.draggingId === tab.id}
        tooltip={vault && props.tabTooltip ? props.tabTooltip(tab) : (tab.path ?? tab.name)}
        onActivate={props.onActivate}
        onClose={props.onClose}
        onPointerDown={drag.onPointerDown}
        onPointerMove={drag.onPointerMove}
        endDrag={drag.endDrag}
        onContextMenu={(id, x, y) => {
          drag.cancel();
          setContext({ id, x, y });
        }}
      />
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
