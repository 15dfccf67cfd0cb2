// The bar above an HTML tab: view mode, auto update, zoom, refresh, opening
// in the browser and the outline button.
import type { ReactNode } from "react";
import { IconExternalLink, IconListTree, IconMinus, IconPlus, IconRefresh } from "@tabler/icons-react";
import { zoomPercent, type HtmlViewMode } from "./zoom";

export type HtmlToolbarProps = {
  view: HtmlViewMode;
  autoUpdate: boolean;
  zoom: number;
  onView: (mode: HtmlViewMode) => void;
  onToggleAuto: () => void;
  onRefresh: () => void;
  onOpenBrowser: () => void;
  onZoom: (dir: 1 | -1 | 0) => void;
  leading?: ReactNode;
  outline?: { open: boolean; onToggle: () => void; shortcut: string };
};

const MODES: [HtmlViewMode, string][] = [
  ["source", "Source"],
  ["preview", "Preview"],
  ["split", "Split"],
];

/** The outline shortcut as the user's keyboard names it. */
export function outlineShortcutText(userAgent: string = navigator.userAgent): string {
  return /mac/i.test(userAgent) ? "⌘⇧I" : "Ctrl+Shift+I";
}

export function HtmlToolbar(props: HtmlToolbarProps) {
  const { view, autoUpdate, zoom, onView, onToggleAuto, onRefresh, onOpenBrowser, onZoom, leading, outline } = props;
  const percent = zoomPercent(zoom);
  return (
    <div className="toolbar lang-toolbar html-toolbar">
      {leading && (
        <>
          {leading}
          <span className="tb-divider" />
        </>
      )}
      <div className="html-seg" role="group" aria-label="HTML view">
        {MODES.map(([mode, label]) => (
          <button key={mode} type="button" className={view === mode ? "active" : undefined} onClick={() => onView(mode)}>
            {label}
          </button>
        ))}
      </div>
      <label className="html-auto" title="Update the preview as you type">
        <input type="checkbox" checked={autoUpdate} onChange={onToggleAuto} />
        Auto
      </label>
      {view !== "source" && (
        <div className="html-zoom" role="group" aria-label="Preview zoom">
          <button type="button" className="html-act icon-only" title="Zoom out (Ctrl+scroll in preview)" aria-label="Zoom out" onClick={() => onZoom(-1)}>
            <IconMinus size={14} stroke={2} />
          </button>
          <button
            type="button"
            className="html-zoom-level"
            title="Reset zoom to 100%"
            aria-label={`Zoom ${percent} percent. Click to reset`}
            onClick={() => onZoom(0)}
          >
            {percent}%
          </button>
          <button type="button" className="html-act icon-only" title="Zoom in (Ctrl+scroll in preview)" aria-label="Zoom in" onClick={() => onZoom(1)}>
            <IconPlus size={14} stroke={2} />
          </button>
        </div>
      )}
      <span className="tb-spacer" style={{ flex: 1 }} />
      <button type="button" className="html-act icon-only" title="Refresh preview" aria-label="Refresh preview" onClick={onRefresh}>
        <IconRefresh size={15} stroke={2} />
      </button>
      <button type="button" className="html-act" title="Open in system browser" onClick={onOpenBrowser}>
        <IconExternalLink size={15} stroke={2} />
        Open in browser
      </button>
      {outline && (
        <button
          type="button"
          className="html-act icon-only"
          data-outline-toggle=""
          title={`Outline (${outline.shortcut})`}
          aria-label="Outline"
          aria-pressed={outline.open}
          onClick={outline.onToggle}
        >
          <IconListTree size={15} stroke={2} />
        </button>
      )}
    </div>
  );
}
