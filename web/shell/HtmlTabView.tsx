// An HTML file's tab: the shell's text editor beside (or instead of) the
// sandboxed live preview, under the HTML toolbar. The mode lives in the tab
// record (kept in the session); zoom and auto update are shared by all HTML tabs.
import { useRef, useState, type ReactNode } from "react";
import { HtmlPreview, type HtmlPreviewHandle } from "../viewers/html/HtmlPreview";
import { HtmlToolbar } from "../viewers/html/HtmlToolbar";
import { openHtmlInBrowser } from "./documents";
import { toggleHtmlAutoUpdate, useHtmlPrefs, zoomHtml } from "./htmlViewPrefs";
import type { Tab } from "./tabs";

export type HtmlTabViewProps = {
  tab: Tab;
  active: boolean;
  editor: ReactNode;
  fileActions: ReactNode;
  onPatchTab: (patch: (t: Tab) => Tab) => void;
  onStatus: (text: string) => void;
};

export function HtmlTabView({ tab, active, editor, fileActions, onPatchTab, onStatus }: HtmlTabViewProps) {
  const { zoom, autoUpdate } = useHtmlPrefs();
  const [refreshKey, setRefreshKey] = useState(0);
  const preview = useRef<HtmlPreviewHandle>(null);
  const view = tab.htmlView ?? "preview";
  const openInBrowser = () => {
    const unchanged = tab.path && tab.content === tab.savedContent;
    openHtmlInBrowser(unchanged ? tab.path : null, tab.content).catch((e) => onStatus(String(e)));
  };
  return (
    <div className="html-tab">
      <HtmlToolbar
        view={view}
        autoUpdate={autoUpdate}
        zoom={zoom}
        onView={(mode) => onPatchTab((t) => (t.htmlView === mode ? t : { ...t, htmlView: mode }))}
        onToggleAuto={toggleHtmlAutoUpdate}
        onRefresh={() => setRefreshKey((k) => k + 1)}
        onOpenBrowser={openInBrowser}
        onZoom={zoomHtml}
        leading={fileActions}
      />
      <div className={`editor-area${view === "split" ? " split" : ""}`}>
        <div className="html-source" hidden={view === "preview"}>
          {editor}
        </div>
        {active && view !== "source" && (
          <HtmlPreview
            ref={preview}
            content={tab.content}
            autoUpdate={autoUpdate}
            refreshKey={refreshKey}
            zoom={zoom}
            onZoomGesture={zoomHtml}
            outline={null}
          />
        )}
      </div>
    </div>
  );
}
