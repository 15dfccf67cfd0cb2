// The open tabs' views, each mounted once it was shown and hidden while
// another tab is active, and what the shell hands each of them.
import { useEffect, useState, type ReactNode } from "react";
import type { PasteHandler } from "../editor";
import type { ContentHistory } from "./useContentHistory";
import type { EditorPanes } from "./useEditorPanes";
import type { EditorTools } from "../editor";
import type { usePlanExport } from "./usePlanExport";
import type { TabsStore } from "./useTabsStore";
import { viewForTab } from "./views";
import { TabErrorBoundary } from "./TabErrorBoundary";
import { guardOpening, previousStartFailed } from "./startGuard";

const PLAIN_START =
  "Zudoze stopped while opening notes the last time, so this note is shown as plain text. Its text is unchanged and can be saved.";

export function TabPanes({
  store,
  activeId,
  mounted,
  panes,
  wrap,
  tools,
  history,
  planExport,
  onPaste,
  onOpenPath,
  fileActions,
  setStatus,
}: {
  store: TabsStore;
  /** The tab shown: the active one, else the first. */
  activeId: string | null;
  mounted: ReadonlySet<string>;
  panes: EditorPanes;
  wrap: boolean;
  tools: EditorTools;
  history: ContentHistory;
  planExport: ReturnType<typeof usePlanExport>;
  onPaste: PasteHandler;
  onOpenPath(path: string): Promise<void>;
  fileActions: ReactNode;
  setStatus(text: string): void;
}) {
  const { tabs } = store.state;
  // After a start that stopped while opening tabs, each tab stays plain text until the user opens it.
  const [plainStart] = useState(previousStartFailed);
  const [opened, setOpened] = useState<ReadonlySet<string>>(new Set());
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    if (plainStart) setStatus("The last start did not finish: notes are shown as plain text");
  }, [plainStart]); // eslint-disable-line react-hooks/exhaustive-deps
  // Each time views are opened (at start, or a plain tab opened again) until they have been drawn.
  useEffect(() => guardOpening(), [attempt]);
  const openAgain = (id: string) => {
    setOpened((s) => new Set(s).add(id));
    setAttempt((n) => n + 1);
  };
  return (
    <>
  {tabs.length === 0 ? (
    <div className="editor-empty">No document open</div>
  ) : (
    tabs
      .filter((t) => mounted.has(t.id))
      .map((t) => (
        <div key={t.id} className="editor-pane" hidden={t.id !== activeId} data-tab-id={t.id}>
          <TabErrorBoundary
            text={() => store.documents.text(t.id)}
            plainReason={plainStart && !opened.has(t.id) ? PLAIN_START : null}
            onText={(text) => store.putText(t.id, text)}
            onRetry={() => openAgain(t.id)}
          >
          {viewForTab(t).render({
            tab: t,
            active: t.id === activeId,
            mode: panes.mode,
            wrap,
            cursorLine: t.id === activeId && panes.cursorTarget?.id === t.id ? panes.cursorTarget.line : null,
            onCursorLine: (line) => panes.rememberCursor(t.id, line),
            onChange: (text) => store.putText(t.id, text),
            document: store.documents.documentFor(t.id, t.openedText),
            editorRef: panes.handleRefFor(t.id),
            onPatchTab: (patch) => store.patchTab(t.id, patch),
            onStatus: setStatus,
            onPaste,
            onOpenPath,
            fileActions,
            onRecord: (text) => history.record(t.id, text),
            outline: tools.outlineFeedFor(t.id),
            onActiveFormats: t.id === activeId ? tools.setActiveFormats : null,
            previewOutline: tools.previewFeedFor(t.id),
            outlineToggle: tools.outlineToggle,
            onPreviewJump: tools.setPreviewJump,
            onPlanMode: (mode) => planExport.setMode(t.id, mode),
            planMode: planExport.modeOf(t.id),
          })}
          </TabErrorBoundary>
        </div>
      ))
  )}
    </>
  );
}
