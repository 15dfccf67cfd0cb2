// The window's layout. Each concern is a hook of its own; this file composes
// them and lays out what they hold.
//
// Where things go:
// - A view for a kind of file (HTML preview, e-mail, plan, ...): an entry in
//   TAB_VIEWS (./views.tsx). The shell mounts it per tab and hands it TabViewProps.
// - A page (Knowledge Base, sync, backups) or a dialog (settings, About, tips):
//   an entry in PANELS (./panels.tsx); open it with `panels.show(id)`.
// - An editor feature (live preview, tables, find, outline): a CodeMirror
//   extension listed in web/editor/features.ts, per document kind or per mode.
// - A native command: a function in web/host/commands.ts (checked against the
//   native command table by web/host/commands.test.ts); events: HOST_EVENTS.
// - A keyboard shortcut of the window: ./shortcuts.ts and the key table below.
import { useCallback, useEffect, useMemo, useRef } from "react";
import { editorKindForPath, useEditorTools } from "../editor";
import { messageDialog } from "../host";
import { RestoreSummaryDialog, useBackup, useKbView, useKnowledgeBase, useQuickCapture, useSync } from "../kb";
import { isDiagramViewerOpen } from "../viewers";
import { editorPanelClass, windowTitle } from "./appState";
import { readFileTextNormalized } from "../files";
import { fileNameOf } from "../common/paths";
import { ExportErrorDialog } from "./ExportErrorDialog";
import { exportItemsFor } from "./exportRules";
import { FileActionsMenu, PLAN_EXPORT_ITEMS } from "./FileActionsMenu";
import { useDocumentWordCount, useOnReturn, useRecentDialog, useSaveWatch, useStatusMessage, useThemeState, useWindowTitle, useWordCount } from "./hooks";
import { usePanels, type PanelProps } from "./panels";
import { PromptHost } from "../ui/PromptHost";
import { Ribbon } from "./Ribbon";
import { installShellKeys, type ShellKeyTable } from "./shortcuts";
import { VaultSidebar } from "./Sidebar";
import { vaultDisplayNames } from "./SidebarModel";
import { StatusBar } from "./StatusBar";
import { WindowTabBar } from "./WindowTabBar";
import { activeTab, addRecentFile, isDirty, NEW_FILE_TYPES } from "./tabs";
import { useChangeQueue, useDiskChanges } from "./useDiskChanges";
import { useDocuments } from "./useDocuments";
import { useDrops } from "./useDrops";
import { useContentHistory } from "./useContentHistory";
import { useEditorPanes } from "./useEditorPanes";
import { usePictures, type PictureDeps } from "./usePictures";
import { useExport } from "./useExport";
import { useFolderTree } from "./useFolderTree";
import { isPlanExportFormat, usePlanExport } from "./usePlanExport";
import { captureTabsFor } from "./captureTabs";
import { useSessionAutosave } from "./useSessionAutosave";
import { useStartup } from "./useStartup";
import { useAlive, useTabsStore } from "./useTabsStore";
import { saveSession, sessionFromState, type Session } from "./session";
import { useTreeActions } from "./useTreeActions";
import { useWindowLayout } from "./useWindowLayout";
import { holdsPlan, showsAsPlan, viewForTab } from "./views";
import { defaultHolidayProfile, newPlanTemplate, todayIso } from "../plan";
import { useUpdateAndTour } from "./about/useUpdateAndTour";
import { featureSettingsPages } from "./featureSettingsPages";
import { FileDialogs } from "./FileDialogs";
import { TabPanes } from "./TabPanes";
import "./App.css";

export function App() {
  const alive = useAlive();
  const store = useTabsStore();
  const [status, setStatus] = useStatusMessage();
  const themeState = useThemeState();
  const layout = useWindowLayout();
  const panels = usePanels(setStatus);
  const updates = useUpdateAndTour(panels.show);
  const panes = useEditorPanes(store, setStatus);
  const changes = useChangeQueue();
  const folders = useFolderTree(store, layout.showSidebar, setStatus, alive);
  // Filled in below, once the Knowledge Base view is known.
  const pictureTarget = useRef<PictureDeps["target"]>(() => null);
  const pictures = usePictures({ target: () => pictureTarget.current(), editorFor: panes.editorFor, setStatus });
  const docs = useDocuments(store, panes, changes, folders.reloadTree, setStatus, alive, pictures.afterSave);
  // "Close tab" for a file gone from disk asks first when the tab holds unsaved text.
  const disk = useDiskChanges(store, changes, (ids) => docs.requestClose([...ids], null), setStatus, alive);
  const treeActions = useTreeActions(store, {
    openPath: docs.openPath,
    closeTabsNow: docs.closeTabsNow,
    reloadTree: folders.reloadTree,
    renaming: disk.renaming,
    setStatus,
    addFileToKb: async (path) => {
      const text = await readFileTextNormalized(path);
      if (text !== null) await kb.addNoteToKb(text, fileNameOf(path).replace(/\.[^.]*$/, ""), path);
    },
  });
  const kb = useKnowledgeBase({
    setStatus,
    showSidebar: layout.showSidebar,
    captureSettings: () => layout.captureSettings,
    pushRecent: (path) => store.update((s) => ({ ...s, recentFiles: addRecentFile(s.recentFiles, path) })),
    showError: (message) => void messageDialog(message, { title: "KB restore failed", kind: "error" }).catch(() => undefined),
  });
  const capture = useQuickCapture(useMemo(() => captureTabsFor(store, panes), [store, panes]), {
    settings: layout.captureSettings,
    setStatus,
    activate: docs.activate,
    captureToKb: kb.captureToKb,
    showTabs: () => kb.panel === "kb" && kb.setPanel("vault"),
  });
  const startup = useStartup(store, {
    openPath: docs.openPath,
    showDocument: docs.showDocument,
    activate: docs.activate,
    // The tab in front of a restored session takes the keyboard once its editor is built, as a note
    // opened at start does: keys typed right after the window appears land in it.
    onRestored: () => {
      const front = store.ref.current.activeTabId;
      if (front) panes.shown(front);
      else panes.reset();
    },
    onHandedOver: folders.reloadTree,
    captureEnabled: () => layout.captureSettings.urlSchemeEnabled,
    onCaptureLink: capture.handleLink,
    setStatus,
    alive,
  });
  const dropOverlay = useDrops({
    addVault: folders.addVault,
    openPath: docs.openPath,
    insertPictures: pictures.insertDroppedImages,
    setStatus,
    alive,
  });
  const closeHold = useRef<(() => Promise<unknown> | null) | null>(null);
  const sessionSaver = useSessionAutosave(
    store,
    startup.shellReady,
    () => closeHold.current?.() ?? null,
    // Knowledge Base entries are not in the session: one its file refused is kept nowhere.
    async (sessionWritten) => [
      ...((await kb.flush()) ? [] : [kb.entryName()]),
      ...(sessionWritten ? [] : store.ref.current.tabs.filter(isDirty).map((t) => t.name)),
    ],
  );
  const sync = useSync({
    kbRoot: kb.settings.root,
    openEntryPath: kb.entry?.path ?? null,
    shellReady: startup.shellReady,
    flushKb: kb.flush,
    onSynced: () => {
      folders.reloadTree();
      kb.bump();
    },
    setStatus,
  });
  const backup = useBackup({
    session: {
      current: () => sessionFromState(store.ref.current, (id) => store.documents.text(id)),
      openTabs: () => store.ref.current.tabs.length,
      save: (session) => saveSession(session as unknown as Session),
    },
    settings: layout.captureSettings,
    kbRoot: kb.settings.root,
    shellReady: startup.shellReady,
    setStatus,
    adoptKbRoot: (folder) => {
      kb.updateSettings({ ...kb.settings, root: folder });
      kb.bump();
    },
    suspendSession: sessionSaver.suspend,
  });
  closeHold.current = backup.holdClose;
  const recentOpen = useRecentDialog();
  const history = useContentHistory(store);
  const planExport = usePlanExport(setStatus, (message) => void messageDialog(message, { title: "Export failed", kind: "error" }).catch(() => undefined));
  const currentTab = activeTab(store.state);
  const isPlanTab = !!currentTab && showsAsPlan(currentTab);
  // Exports read the newest text: the active tab's document's.
  const exporter = useExport(
    useCallback(() => {
      const tab = activeTab(store.ref.current);
      return tab ? { tab, text: store.documents.text(tab.id) } : null;
    }, [store.documents, store.ref]),
    setStatus,
  );
  const exportItems = !currentTab ? [] : isPlanTab ? PLAN_EXPORT_ITEMS : exportItemsFor(currentTab);
  const fileActions = (
    <FileActionsMenu
      canSave={true}
      onSave={docs.save}
      onSaveAs={docs.saveAs}
      canExport={exportItems.length > 0}
      onExport={(format) => {
        if (currentTab && isPlanExportFormat(format)) {
          const tab = activeTab(store.ref.current) ?? currentTab;
          planExport.start(format, tab, store.documents.text(tab.id));
        }
        else void exporter.runExport(format);
      }}
      exportItems={exportItems}
    />
  );
  const tools = useEditorTools({
    current: currentTab,
    hasToolbar: !!currentTab && viewForTab(currentTab).fileActions,
    showsAsPlan: !!currentTab && viewForTab(currentTab).id === "plan",
    mode: panes.mode,
    getActiveEditor: panes.getActiveEditor,
    setStatus,
    wordWrap: layout.wordWrap,
    toggleWordWrap: layout.toggleWordWrap,
    setTabLanguage: (id, language) => store.patchTab(id, (t) => ({ ...t, language })),
    leading: fileActions,
  });

  const { tabs, vaults, activeVaultId } = store.state;
  const stateRef = store.ref;
  const current = activeTab(store.state);
  const activeId = current?.id ?? null;
  const activeVault = vaults.find((v) => v.id === activeVaultId) ?? null;
  const mounted = panes.mountedIds(tabs, activeId, startup.settled);
  // The Knowledge Base view: the sidebar shows its list and the editor area its open entry.
  const kbView = useKbView({
    kb,
    sync,
    sidebar: {
      open: layout.sidebarOpen,
      show: layout.showSidebar,
      toggle: layout.toggleSidebar,
      width: layout.sidebarWidth,
      setWidth: layout.setSidebarWidth,
    },
    setStatus,
    onPaste: pictures.onPaste,
    openInTab: (path) => void docs.openPath(path),
  });
  pictureTarget.current = () => {
    const inKb = kbView.pictureTarget();
    if (inKb) return inKb;
    const t = activeTab(stateRef.current);
    return t ? { path: t.path, name: t.name, tabId: t.id, editor: panes.getActiveEditor() } : null;
  };
  const activateTab = (id: string) => {
    kbView.leave();
    docs.activate(id);
  };

  useSaveWatch(tabs, kb.noteSaved);
  useWindowTitle(windowTitle(current));
  // Focus: look for changes on disk and list the tree again.
  useOnReturn(folders.reloadTree, disk.check);

  // Keys read the newest actions through a table.
  const keyTable = useRef<ShellKeyTable | null>(null);
  keyTable.current = {
    focusMode: layout.focusMode,
    tabIds: tabs.map((t) => t.id),
    activeTabId: activeId,
    activeIsPlan: current ? showsAsPlan(current) : false,
    planUndo: () => history.undo(activeId),
    planRedo: () => history.redo(activeId),
    isModalOpen: () => panels.dialog !== null,
    isViewerOpen: isDiagramViewerOpen,
    handleNew: () => docs.newTab("md"),
    handleCloseTab: docs.closeTab,
    handleSave: () => (kbView.active ? kbView.save() : docs.save()),
    handleSaveAs: () => (kbView.active ? kbView.save() : docs.saveAs()),
    handleOpen: () => void docs.openWithDialog(),
    setActiveTabId: activateTab,
    toggleSidebar: kbView.toggleSidebar,
    toggleFocusMode: layout.toggleFocusMode,
    toggleFullscreen: () => void layout.toggleFullscreen(),
    openRecentFiles: () => recentOpen.set(true),
    editorUndo: () => panes.getActiveEditor()?.undo(),
    editorRedo: () => panes.getActiveEditor()?.redo(),
    setStatus,
    ...tools.keys,
  };
  useEffect(() => installShellKeys(window, () => keyTable.current!), []);

  const displayNames = useMemo(() => vaultDisplayNames(vaults), [vaults]);
  const activeKind = editorKindForPath(current?.path ?? current?.name ?? null);
  // While an entry is edited in the Knowledge Base view, the status bar speaks of it, not of the tab behind.
  const counted = kbView.counted;
  const tabWords = useDocumentWordCount(counted || !current ? null : store.documents.documentFor(current.id, current.openedText));
  const entryWords = useWordCount(counted ? counted.key : null, counted ? counted.text : "");
  const wordCount = counted ? entryWords : tabWords;
  const panelProps: PanelProps = {
    close: panels.close,
    tipsStart: updates.tipsStart,
    setStatus,
    openPath: docs.openPath,
    captureSettings: layout.captureSettings,
    setCaptureSettings: layout.setCaptureSettings,
    failedCaptureShortcuts: capture.failed,
    renderSettingsPage: featureSettingsPages({ kb, sync, backup, setCaptureSettings: layout.setCaptureSettings }),
    theme: themeState.theme,
    setTheme: themeState.setTheme,
    fontStack: themeState.fontStack,
    setFontStack: themeState.setFontStack,
  };

  const appClass = ["app", layout.focusMode ? "focus-mode" : "", layout.fullscreen ? "fullscreen" : ""].filter(Boolean).join(" ");

  return (
    <div className={appClass}>
      <div className="tabbar-row">
        <WindowTabBar
          store={store}
          docs={docs}
          kb={kb}
          disk={disk}
          treeActions={treeActions}
          captureSettings={layout.captureSettings}
          onActivate={activateTab}
          onNewPlan={() => docs.newTab("md", newPlanNote(), "project-plan-")}
          setStatus={setStatus}
        />
      </div>
      <div className="app-body">
        <Ribbon
          onToggleKb={kbView.toggle}
          kbActive={kbView.active}
          onOpen={() => void docs.openWithDialog()}
          onToggleSidebar={kbView.toggleSidebar}
          onOpenRecents={() => recentOpen.set(true)}
          onOpenSettings={() => panels.show("settings")}
          onOpenTips={updates.openTips}
          onAbout={() => panels.show("about")}
          updateAvailable={updates.updateAvailable}
          onToggleFocus={layout.toggleFocusMode}
          onToggleFullscreen={() => void layout.toggleFullscreen()}
          onToggleTabLayout={layout.toggleTabLayout}
          focusActive={layout.focusMode}
          fullscreenActive={layout.fullscreen}
          tabLayout={layout.captureSettings.tabLayout}
          sidebarOpen={layout.sidebarOpen}
        />
        {kbView.list}
        {layout.sidebarOpen && !kbView.active && (
          <VaultSidebar
            folders={vaults}
            activeFolder={activeVault}
            displayNames={displayNames}
            tree={folders.tree}
            width={layout.sidebarWidth}
            onWidth={layout.setSidebarWidth}
            onSwitch={folders.switchVault}
            onRemove={folders.removeVault}
            onOpenFolder={() => void folders.openFolder()}
            fileTypes={NEW_FILE_TYPES}
            onNewFile={(ext) => activeVault && void treeActions.newFileIn(activeVault.path, ext)}
            onNewPlan={() => activeVault && void treeActions.newFileIn(activeVault.path, "md", "New project plan file name", "project-plan.md", newPlanNote(), "Could not create plan")}
            onNewFolder={() => activeVault && void treeActions.newFolderIn(activeVault.path)}
            onExpand={folders.expandAll}
            expanded={folders.expanded}
            activePath={current?.path ?? null}
            onToggleFolder={folders.toggleFolder}
            onOpenFile={(path) => void docs.openPath(path)}
            onContextMenu={treeActions.openMenu}
            menuOpen={treeActions.menu !== null}
          />
        )}
        {kbView.active ? (
          kbView.entryArea
        ) : panels.page ? (
          <main className="page-panel">{panels.page.render(panelProps)}</main>
        ) : (
          <main className={`editor-panel ${editorPanelClass(panes.mode, activeKind === "markdown")}`}>
            {current && current.planView === "source" && holdsPlan(current) && (
              <div className="plan-source-bar">
                <button type="button" onClick={() => store.patchTab(current.id, (t) => ({ ...t, planView: "plan" }))}>
                  Open as Plan
                </button>
                <span className="plan-source-hint">This file has a ```zudoze-plan block</span>
              </div>
            )}
            {current && docs.saveErrors[current.id] && isDirty(current) && (
              <div className="save-error-banner" role="alert">
                Not saved: {docs.saveErrors[current.id]}. Your text is kept in the tab; press Ctrl+S to try again.
              </div>
            )}
            {tools.toolbar && <div className="editor-toolbar">{tools.toolbar}</div>}
            <div className="editor-workspace">
            <div className="editor-surface">
              {tools.overlay}
              <TabPanes
                store={store}
                activeId={activeId}
                mounted={mounted}
                panes={panes}
                wrap={layout.wordWrap}
                tools={tools}
                history={history}
                planExport={planExport}
                onPaste={pictures.onPaste}
                onOpenPath={docs.openPath}
                fileActions={fileActions}
                setStatus={setStatus}
              />
            </div>
            {tools.dockedOutline}
            </div>
          </main>
        )}
      </div>
      <StatusBar
        message={status}
        activeTab={counted ? { path: counted.path } : current}
        wordCount={wordCount}
        fontStack={themeState.fontStack}
        onCycleFontStack={themeState.cycleFontStack}
        theme={themeState.theme}
        onCycleTheme={themeState.cycleTheme}
        showModeSwitch={!current || activeKind === "markdown"}
        editorMode={panes.mode}
        onEditorMode={panes.setMode}
        outlineButton={tools.outlineButton}
        autoBackup={{ state: backup.status, lastAt: backup.lastAt, error: backup.error }}
        autoBackupEnabled={layout.captureSettings.autoBackupEnabled}
        onBackupErrorClick={() => backup.showError(backup.error ?? "Auto-backup failed")}
      />
      {dropOverlay && (
        <div className="drop-overlay">
          <div className="drop-card">Drop files or folders to open them</div>
        </div>
      )}
      <FileDialogs store={store} docs={docs} disk={disk} queue={changes.queue} treeActions={treeActions} recent={recentOpen} />
      {kbView.entryMenu}
      {tools.dialogs}
      {panels.dialog?.render(panelProps)}
      {planExport.dialog}
      {backup.summary && <RestoreSummaryDialog summary={backup.summary} onReload={() => window.location.reload()} onClose={backup.closeSummary} />}
      <PromptHost />
      {exporter.error !== null && <ExportErrorDialog message={exporter.error} onClose={exporter.closeError} />}
    </div>
  );
}

/** A new plan note starts today, with the holidays of the default holiday set. */
function newPlanNote(): string {
  return newPlanTemplate(todayIso(), defaultHolidayProfile()?.holidays.map((h) => h.date) ?? []);
}

export default App;
