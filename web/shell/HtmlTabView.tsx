// An HTML file's tab: the shell's text editor beside (or instead of) the
// sandboxed live preview, under the HTML toolbar. The mode lives in the tab
// record (kept in the session); zoom and auto update are shared by all HTML tabs.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { useSettledText, type OutlineToggle, type PreviewOutlineFeed, type TextSource } from "../editor";
import { askToOpenLink, HtmlPreview, HtmlToolbar, type HtmlPreviewHandle } from "../viewers";
import { confirmAsk } from "../ui/prompt";
import { openExternal, openHtmlInBrowser } from "../files";
import { toggleHtmlAutoUpdate, useHtmlPrefs, zoomHtml } from "./htmlViewPrefs";
import type { Tab } from "./tabs";

export type HtmlTabViewProps = {
  tab: Tab;
  active: boolean;
  editor: ReactNode;
  /** The tab's document: the preview follows its text a pause after typing. */
  document: TextSource;
  fileActions: ReactNode;
  onPatchTab: (patch: (t: Tab) => Tab) => void;
  onStatus: (text: string) => void;
  /** The outline's receiver while the outline is shown for this tab's preview. */
  previewOutline: PreviewOutlineFeed | null;
  outlineToggle?: OutlineToggle;
  /** Hands the shell the preview's jump to a heading (null when the preview goes). */
  onPreviewJump: (jump: ((index: number) => void) | null) => void;
};

export function HtmlTabView(props: HtmlTabViewProps) {
  const { tab, active, editor, fileActions, onPatchTab, onStatus, previewOutline, outlineToggle, onPreviewJump } = props;
  const { zoom, autoUpdate } = useHtmlPrefs();
  const [refreshKey, setRefreshKey] = useState(0);
  const preview = useRef<HtmlPreviewHandle>(null);
  const view = tab.htmlView ?? "preview";
  const text = useSettledText(props.document);
  const previewShown = active && view !== "source";
  useEffect(() => {
    if (!previewShown) return;
    onPreviewJump((index) => preview.current?.outlineJump(index));
    return () => onPreviewJump(null);
  }, [previewShown, onPreviewJump]);
  const openInBrowser = () => {
    const text = props.document.getText();
    const unchanged = tab.path && text === tab.savedContent;
    openHtmlInBrowser(unchanged ? tab.path : null, text).catch((e) => onStatus(String(e)));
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
        outline={outlineToggle}
      />
      <div className={`editor-area${view === "split" ? " split" : ""}`}>
        <div className="html-source" hidden={view === "preview"}>
          {editor}
        </div>
        {previewShown && (
          <HtmlPreview
            ref={preview}
            content={text}
            autoUpdate={autoUpdate}
            refreshKey={refreshKey}
            zoom={zoom}
            onZoomGesture={zoomHtml}
            outline={view === "preview" ? previewOutline : null}
            onLink={(href, text) =>
              askToOpenLink(href, text, { confirmAsk, openExternal, onStatus }, "This link cannot be opened from a preview (only web and mail links can)")
            }
          />
        )}
      </div>
    </div>
  );
}
