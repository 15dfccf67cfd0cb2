// The narrow column at the window's left edge: the sidebar, Knowledge Base,
// settings and window-mode buttons.
import {
  IconBooks,
  IconBulb,
  IconClock,
  IconFocus2,
  IconFolderOpen,
  IconFolderShare,
  IconInfoCircle,
  IconLayoutSidebar,
  IconMaximize,
  IconSettings,
} from "@tabler/icons-react";
import type { ReactNode } from "react";
import type { TabLayout } from "../common/settings";

export type RibbonProps = {
  onToggleKb: () => void;
  kbActive: boolean;
  onOpen: () => void;
  onOpenExternal?: () => void;
  showOpenExternal?: boolean;
  onToggleSidebar: () => void;
  onOpenRecents: () => void;
  onOpenSettings: () => void;
  onOpenTips: () => void;
  onAbout: () => void;
  updateAvailable?: boolean;
  onToggleFocus: () => void;
  onToggleFullscreen: () => void;
  onToggleTabLayout: () => void;
  focusActive: boolean;
  fullscreenActive: boolean;
  tabLayout: TabLayout;
  sidebarOpen: boolean;
};

const ICON = { size: 18, stroke: 2 } as const;

export function isMacUserAgent(ua: string = typeof navigator === "undefined" ? "" : navigator.userAgent): boolean {
  return /mac/i.test(ua);
}

function TabRowsIcon({ multi }: { multi: boolean }) {
  // One row: three blocks side by side. Two rows: three above two.
  return (
    <svg width={18} height={18} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={2} aria-hidden="true">
      {multi ? (
        <>
          <rect x="3" y="5" width="5" height="5" rx="1" />
          <rect x="9.5" y="5" width="5" height="5" rx="1" />
          <rect x="16" y="5" width="5" height="5" rx="1" />
          <rect x="3" y="14" width="5" height="5" rx="1" />
          <rect x="9.5" y="14" width="5" height="5" rx="1" />
        </>
      ) : (
        <>
          <rect x="3" y="9.5" width="5" height="5" rx="1" />
          <rect x="9.5" y="9.5" width="5" height="5" rx="1" />
          <rect x="16" y="9.5" width="5" height="5" rx="1" />
        </>
      )}
    </svg>
  );
}

function RibbonButton(props: {
  title: string;
  label: string;
  onClick: () => void;
  active?: boolean;
  pressed?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={`ribbon-btn${props.active ? " active" : ""}`}
      title={props.title}
      aria-label={props.label}
      aria-pressed={props.pressed === undefined ? undefined : props.pressed}
      onClick={props.onClick}
    >
      {props.children}
    </button>
  );
}

/** The column of quick actions at the window's left edge. */
export function Ribbon(p: RibbonProps) {
  const sidebarActive = p.sidebarOpen && !p.kbActive;
  const multi = p.tabLayout === "multi";
  const update = p.updateAvailable ?? false;
  return (
    <aside className="ribbon" aria-label="Quick actions">
      <RibbonButton
        title={`Toggle sidebar (${isMacUserAgent() ? "⌘⇧E" : "Ctrl+Shift+E"})`}
        label="Toggle sidebar"
        onClick={p.onToggleSidebar}
        active={sidebarActive}
        pressed={sidebarActive}
      >
        <IconLayoutSidebar {...ICON} />
      </RibbonButton>
      <RibbonButton title="Knowledge Base" label="Knowledge Base" onClick={p.onToggleKb} active={p.kbActive} pressed={p.kbActive}>
        <IconBooks {...ICON} />
      </RibbonButton>
      <div className="ribbon-divider" role="separator" />
      <RibbonButton title="Open file (Ctrl+O)" label="Open file" onClick={p.onOpen}>
        <IconFolderOpen {...ICON} />
      </RibbonButton>
      {p.showOpenExternal && (
        <RibbonButton title="Open folder from Files" label="Open folder from Files" onClick={() => p.onOpenExternal?.()}>
          <IconFolderShare {...ICON} />
        </RibbonButton>
      )}
      <RibbonButton title="Recent files (Ctrl+R)" label="Recent files" onClick={p.onOpenRecents}>
        <IconClock {...ICON} />
      </RibbonButton>
      <div className="ribbon-spacer" />
      <RibbonButton
        title={
          multi
            ? "Tabs wrap onto more rows. Click to keep them on one row"
            : "Tabs stay on one row. Click to wrap them onto more rows"
        }
        label="Toggle tab layout"
        onClick={p.onToggleTabLayout}
        active={multi}
        pressed={multi}
      >
        <TabRowsIcon multi={multi} />
      </RibbonButton>
      <RibbonButton
        title="Focus mode: hide everything but the note (Ctrl+Shift+F)"
        label="Toggle focus mode"
        onClick={p.onToggleFocus}
        active={p.focusActive}
        pressed={p.focusActive}
      >
        <IconFocus2 {...ICON} />
      </RibbonButton>
      <RibbonButton
        title="Full screen (F11)"
        label="Toggle full screen"
        onClick={p.onToggleFullscreen}
        active={p.fullscreenActive}
        pressed={p.fullscreenActive}
      >
        <IconMaximize {...ICON} />
      </RibbonButton>
      <div className="ribbon-divider" role="separator" />
      <RibbonButton title="Settings" label="Settings" onClick={p.onOpenSettings}>
        <IconSettings {...ICON} />
      </RibbonButton>
      <RibbonButton title="Tips" label="Tips" onClick={p.onOpenTips}>
        <IconBulb {...ICON} />
      </RibbonButton>
      <RibbonButton
        title={update ? "About Zudoze (update available)" : "About Zudoze"}
        label={update ? "About Zudoze, update available" : "About Zudoze"}
        onClick={p.onAbout}
      >
        <IconInfoCircle {...ICON} />
        {update && <span className="ribbon-update-dot" aria-hidden="true" />}
      </RibbonButton>
    </aside>
  );
}
