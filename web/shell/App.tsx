import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import { MarkdownEditor } from "../editor/MarkdownEditor";
import { editorKindForPath, isEmailPath } from "../editor/fileTypes";
import { EDITOR_LANGUAGES, loadSyntaxLanguage, syntaxLanguageForPath } from "../editor/languages";
import { flushPendingEditorChanges } from "../editor/pendingChanges";
import type { EditorMode, MarkdownEditorHandle } from "../editor/types";
import {
  clipboardWriteText,
  invoke,
  isDesktopRuntime,
  isFullscreen,
  listen,
  openDialog,
  setFullscreen,
  type UnlistenFn,
} from "../host";
import {
  CloseConfirmDialog,
  DeleteConfirmDialog,
  ExternalChangeDialog,
  type CloseChoice,
  type ExternalChoice,
} from "./AppDialogs";
import { EDITOR_MODE_STATUS, editorPanelClass, splitDroppedFiles, windowTitle } from "./appState";
import {
  EMAIL_READ_ONLY,
  failureMessage,
  filterSupportedPaths,
  openDocument,
  openDocumentByPath,
  openInitialDocument,
  readFileTextNormalized,
  saveDocument,
  saveDocumentAs,
  statFile,
  takePendingOpenFiles,
  type DocumentRecord,
} from "./documents";
import {
  checkBeforeSave,
  checkItemName,
  createFile,
  createFolder,
  deletePath,
  findExternalChanges,
  pathIsDir,
  renamedPath,
  renamePath,
  tabsAffectedBy,
  tabsAfterRename,
  vaultRelativePath,
  withDefaultExtension,
  type DiskIo,
} from "./fileOps";
import { fileNameOf, joinPath, pathKey, samePath } from "./paths";
import { confirmAsk, promptText } from "./prompt";
import { PromptHost } from "./PromptHost";
import {
  activeTab,
  addNewTab,
  assignVault,
  closeTabs,
  dirtyTabsAmong,
  initialTabsState,
  isDirty,
  loadSession,
  makeVault,
  NEW_FILE_TYPES,
  openDocumentInTab,
  otherTabIds,
  reorderTab,
  restoreSession,
  savedAndClosedStatus,
  SessionSaver,
  sessionFromState,
  tabIdsToRight,
  tabTooltip,
  togglePin,
  type ExternalChange,
  type Tab,
  type TabsState,
} from "./session";
import { getBoolSetting, getNumberSetting, loadCaptureSettings, saveCaptureSettings, setBoolSetting, setNumberSetting } from "./settings";
import { RecentFilesDialog, SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH, TreeContextMenu, VaultSidebar, type TreeAction } from "./Sidebar";
import {
  expandFolders,
  loadExpandedFolders,
  parseTreeNode,
  saveExpandedFolders,
  vaultDisplayNames,
  type ExpandedFolders,
  type ExpandHow,
  type TreeNode,
} from "./SidebarModel";
import type { TreeTarget } from "./SidebarTree";
import { installShellKeys, type ShellKeyTable } from "./shortcuts";
import { FileActionsMenu } from "./FileActionsMenu";
import { useStatusMessage, useThemeState, useWordCount } from "./hooks";
import { Ribbon } from "./Ribbon";
import { StatusBar } from "./StatusBar";
import { TabBar } from "./TabBar";
import "./App.css";

const DROP_NOTHING = "Dropped item isn't a file or folder Zudoze can open";

const diskIo: DiskIo = {
  stat: (path) => statFile(path),
  readText: (path) => readFileTextNormalized(path),
  warn: (tag, path, detail) => console.warn(tag, path, detail),
};

function clampWidth(w: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.round(w)));
}

export function App() {
  // ---- Tabs, folders, recent files: one record, mirrored in a ref so async steps read the newest ----
  const [tabsState, setTabsState] = useState<TabsState>(initialTabsState);
  const stateRef = useRef(tabsState);
  const update = useCallback((fn: (s: TabsState) => TabsState) => {
    const next = fn(stateRef.current);
    if (next === stateRef.current) return;
    stateRef.current = next;
    setTabsState(next);
  }, []);

  const [status, setStatus] = useStatusMessage();
  const themeState = useThemeState();

  const [editorMode, setEditorModeState] = useState<EditorMode>("live");
  const [shellReady, setShellReady] = useState(false);
  // Editors are built once the start-up opens have run, so a tab that is shown
  // only for an instant at start (before the session or the file handed over
  // replaces it) never builds one.
  const [startupSettled, setStartupSettled] = useState(false);
  const [focusMode, setFocusMode] = useState(false);
  const [fullscreen, setFullscreenState] = useState(false);
  const [sidebarOpen, setSidebarOpen] = useState(() => getBoolSetting("sidebarOpen", true));
  const [sidebarWidth, setSidebarWidth] = useState(() => clampWidth(getNumberSetting("sidebarWidth", 240)));
  const [wordWrap] = useState(() => getBoolSetting("wordWrap", true));
  const [captureSettings, setCaptureSettings] = useState(loadCaptureSettings);
  const [cursorLine, setCursorLine] = useState(1);
  const [dropOverlay, setDropOverlay] = useState(false);
  const [recentOpen, setRecentOpen] = useState(false);

  const [tree, setTree] = useState<TreeNode | null>(null);
  const [expanded, setExpanded] = useState<ExpandedFolders>(loadExpandedFolders);
  const [treeMenu, setTreeMenu] = useState<{ target: TreeTarget; x: number; y: number } | null>(null);
  const [deleteRequest, setDeleteRequest] = useState<{ path: string; name: string; isFolder: boolean } | null>(null);
  const [closeRequest, setCloseRequest] = useState<{ ids: string[]; keep: string | null } | null>(null);
  const [changeQueue, setChangeQueue] = useState<ExternalChange[]>([]);
  const changeQueueRef = useRef(changeQueue);
  changeQueueRef.current = changeQueue;

  const handles = useRef(new Map<string, MarkdownEditorHandle>());
  const cursorLines = useRef(new Map<string, number>());
  const mounted = useRef(new Set<string>());
  const renaming = useRef(new Set<string>());
  const alive = useRef(true);

  const { tabs, vaults, activeVaultId } = tabsState;
  const current = activeTab(tabsState);
  const activeId = current?.id ?? null;
  const activeVault = vaults.find((v) => v.id === activeVaultId) ?? null;

  // A tab's editor exists from the first time it is shown until it closes.
  if (activeId && startupSettled) mounted.current.add(activeId);
  for (const id of [...mounted.current]) if (!tabs.some((t) => t.id === id)) mounted.current.delete(id);

  // One stable ref callback per tab, so a render never detaches and re-attaches an editor's handle.
  const handleRefs = useRef(new Map<string, (h: MarkdownEditorHandle | null) => void>());
  const handleRefFor = (id: string) => {
    let fn = handleRefs.current.get(id);
    if (!fn) {
      fn = (h) => {
        if (h) handles.current.set(id, h);
        else {
          handles.current.delete(id);
          handleRefs.current.delete(id);
        }
      };
      handleRefs.current.set(id, fn);
    }
    return fn;
  };

  // ---- Small helpers ----
  const queueChange = useCallback((change: ExternalChange) => {
    setChangeQueue((q) => (q.some((c) => c.tabId === change.tabId) ? q : [...q, change]));
  }, []);

  const patchTab = useCallback(
    (id: string, patch: (t: Tab) => Tab) =>
      update((s) => ({ ...s, tabs: s.tabs.map((t) => (t.id === id ? patch(t) : t)) })),
    [update],
  );

  const getActiveEditor = useCallback((): MarkdownEditorHandle | null => {
    const t = activeTab(stateRef.current);
    return t ? (handles.current.get(t.id) ?? null) : null;
  }, []);

  const setEditorMode = useCallback(
    (mode: EditorMode) => {
      setEditorModeState((prev) => {
        if (prev === mode) return prev;
        const line = getActiveEditor()?.getCursorLine();
        if (line) setCursorLine(line);
        setStatus(EDITOR_MODE_STATUS[mode]);
        return mode;
      });
    },
    [getActiveEditor, setStatus],
  );

  // ---- Folder tree: listed in the background, never in the way of typing ----
  const treeRequest = useRef(0);
  const reloadTree = useCallback(() => {
    const s = stateRef.current;
    const vault = s.vaults.find((v) => v.id === s.activeVaultId) ?? null;
    const request = ++treeRequest.current;
    if (!vault) {
      setTree(null);
      return;
    }
    // Let the current input and paint go first; a newer request makes this answer stale.
    setTimeout(() => {
      if (request !== treeRequest.current) return;
      invoke<unknown>("vault_list_files", { path: vault.path }).then(
        (value) => {
          if (request !== treeRequest.current || !alive.current) return;
          const node = parseTreeNode(value);
          startTransition(() => setTree(node));
        },
        (e) => {
          if (request !== treeRequest.current || !alive.current) return;
          setTree(null);
          setStatus(failureMessage(e, "Could not load vault"));
        },
      );
    }, 0);
  }, [setStatus]);

  useEffect(() => {
    setTree(null);
    reloadTree();
  }, [activeVaultId, reloadTree]);

  // ---- Opening ----
  const showDocument = useCallback(
    (doc: DocumentRecord) => {
      const res = openDocumentInTab(stateRef.current, doc, (id) => changeQueueRef.current.some((c) => c.tabId === id));
      update(() => res.state);
      if (res.externalChange) queueChange(res.externalChange);
      cursorLines.current.set(res.tab.id, 1);
      setCursorLine(1);
      setEditorModeState("live");
      setStatus(res.reused ? (res.status ?? `${res.tab.name} is already open`) : `Opened ${res.tab.name}`);
      return res.tab;
    },
    [update, queueChange, setStatus],
  );

  const openPathInTab = useCallback(
    async (path: string) => {
      try {
        const doc = await openDocumentByPath(path);
        if (!alive.current) return;
        showDocument(doc);
      } catch (e) {
        setStatus(failureMessage(e, "Could not open file"));
      }
    },
    [showDocument, setStatus],
  );

  const openFromTree = useCallback((path: string) => void openPathInTab(path), [openPathInTab]);

  const handleOpen = useCallback(async () => {
    try {
      const doc = await openDocument();
      if (doc) showDocument(doc);
    } catch (e) {
      setStatus(failureMessage(e, "Could not open file"));
    }
  }, [showDocument, setStatus]);

  const handleNew = useCallback(
    (ext = "md") => {
      const { state, tab } = addNewTab(stateRef.current, ext);
      update(() => state);
      cursorLines.current.set(tab.id, 1);
      setCursorLine(1);
      setEditorModeState("live");
      setStatus(`Created ${tab.name}`);
    },
    [update, setStatus],
  );

  const setActiveTabId = useCallback(
    (id: string) => {
      update((s) => (s.activeTabId === id ? s : { ...s, activeTabId: id }));
      setCursorLine(cursorLines.current.get(id) ?? 1);
    },
    [update],
  );

  // ---- Saving ----
  /** Saves one tab; true when saved, false when it failed or was held back, null when a dialog was cancelled. */
  const saveTab = useCallback(
    async (id: string, saveAs: boolean): Promise<boolean | null> => {
      flushPendingEditorChanges();
      let tab = stateRef.current.tabs.find((t) => t.id === id);
      if (!tab) return false;
      if (isEmailPath(tab.path)) {
        setStatus(EMAIL_READ_ONLY);
        return false;
      }
      try {
        if (tab.path && !saveAs) {
          // Another program may have written the file while this window kept the focus.
          const check = await checkBeforeSave(tab, diskIo);
          if (!check.ok) {
            queueChange(check.change);
            setStatus(`${tab.name} was changed on disk by another program, so it was not saved`);
            return false;
          }
          if (check.adopt) {
            const stamps = check.adopt;
            patchTab(id, (t) => ({ ...t, diskMtime: stamps.mtime, diskSize: stamps.size }));
          }
          tab = stateRef.current.tabs.find((t) => t.id === id) ?? tab;
        }
        const record: DocumentRecord = {
          name: tab.name,
          path: tab.path,
          content: tab.content,
          savedContent: tab.savedContent,
          dirty: isDirty(tab),
        };
        const folder = stateRef.current.vaults.find((v) => v.id === stateRef.current.activeVaultId)?.path ?? null;
        const saved = tab.path && !saveAs ? await saveDocument(record) : await saveDocumentAs(record, folder);
        if (!saved) return null;
        // Typing that happened while the file was written stays in the tab as unsaved text.
        update((s) => ({
          ...s,
          tabs: s.tabs.map((t) =>
            t.id === id
              ? assignVault(
                  {
                    ...t,
                    name: saved.name,
                    path: saved.path,
                    savedContent: saved.savedContent,
                    diskMtime: saved.diskMtime ?? null,
                    diskSize: saved.diskSize ?? null,
                  },
                  s.vaults,
                )
              : t,
          ),
        }));
        setStatus(`Saved ${saved.name}`);
        reloadTree();
        return true;
      } catch (e) {
        setStatus(failureMessage(e, "Could not save file"));
        return false;
      }
    },
    [patchTab, queueChange, reloadTree, setStatus, update],
  );

  const handleSave = useCallback(() => {
    const t = activeTab(stateRef.current);
    if (t) void saveTab(t.id, false);
  }, [saveTab]);

  const handleSaveAs = useCallback(() => {
    const t = activeTab(stateRef.current);
    if (t) void saveTab(t.id, true);
  }, [saveTab]);

  // ---- Closing ----
  const closeTabsNow = useCallback(
    (ids: readonly string[], keep: string | null = null) => {
      if (ids.length === 0) return;
      for (const id of ids) {
        cursorLines.current.delete(id);
        handles.current.delete(id);
      }
      update((s) => closeTabs(s, ids, keep));
      setChangeQueue((q) => q.filter((c) => !ids.includes(c.tabId)));
      setCursorLine(1);
    },
    [update],
  );

  const requestClose = useCallback(
    (ids: string[], keep: string | null) => {
      if (ids.length === 0) return;
      flushPendingEditorChanges();
      if (dirtyTabsAmong(stateRef.current, ids).length > 0) setCloseRequest({ ids, keep });
      else {
        closeTabsNow(ids, keep);
        if (keep) setActiveTabId(keep);
      }
    },
    [closeTabsNow, setActiveTabId],
  );

  const handleCloseTab = useCallback((id: string) => requestClose([id], null), [requestClose]);

  const answerClose = useCallback(
    async (choice: CloseChoice) => {
      const req = closeRequest;
      setCloseRequest(null);
      if (!req) return;
      if (choice === "cancel") {
        setStatus("Close cancelled");
        return;
      }
      if (choice === "discard") {
        closeTabsNow(req.ids, req.keep);
        return;
      }
      const dirty = dirtyTabsAmong(stateRef.current, req.ids);
      for (const t of dirty) {
        const ok = await saveTab(t.id, t.path === null);
        if (ok === null) {
          setStatus("Close cancelled");
          return;
        }
        if (!ok) return;
      }
      closeTabsNow(req.ids, req.keep);
      setStatus(savedAndClosedStatus(dirty));
    },
    [closeRequest, closeTabsNow, saveTab, setStatus],
  );

  // ---- Changes on disk ----
  const checking = useRef(false);
  const checkExternalChanges = useCallback(async () => {
    if (checking.current || !isDesktopRuntime()) return;
    checking.current = true;
    try {
      const { adopt, queue } = await findExternalChanges(
        stateRef.current.tabs,
        { queued: new Set(changeQueueRef.current.map((c) => c.tabId)), renaming: renaming.current },
        diskIo,
      );
      if (!alive.current) return;
      if (adopt.size > 0) {
        update((s) => ({
          ...s,
          tabs: s.tabs.map((t) => {
            const a = adopt.get(t.id);
            return a ? { ...t, diskMtime: a.mtime, diskSize: a.size } : t;
          }),
        }));
      }
      for (const c of queue) queueChange(c);
    } finally {
      checking.current = false;
    }
  }, [queueChange, update]);

  const reloadTabFromDisk = useCallback(
    async (id: string) => {
      const tab = stateRef.current.tabs.find((t) => t.id === id);
      if (!tab?.path) return;
      try {
        const doc = await openDocumentByPath(tab.path);
        patchTab(id, (t) => ({
          ...t,
          content: doc.content,
          savedContent: doc.savedContent,
          diskMtime: doc.diskMtime ?? null,
          diskSize: doc.diskSize ?? null,
          extReload: (t.extReload ?? 0) + 1,
        }));
        setStatus(`Reloaded ${tab.name}`);
      } catch (e) {
        setStatus(failureMessage(e, "Could not reload file"));
      }
    },
    [patchTab, setStatus],
  );

  const reloadTab = useCallback(
    async (id: string) => {
      flushPendingEditorChanges();
      const tab = stateRef.current.tabs.find((t) => t.id === id);
      if (!tab?.path) return;
      if (isDirty(tab)) {
        const yes = await confirmAsk({
          title: `${tab.name} has unsaved changes`,
          detail: "Reload from disk and discard them?",
          confirmLabel: "Discard and reload",
          danger: true,
        });
        if (!yes) return;
      }
      await reloadTabFromDisk(id);
    },
    [reloadTabFromDisk],
  );

  const answerChange = useCallback(
    (change: ExternalChange, choice: ExternalChoice) => {
      setChangeQueue((q) => q.filter((c) => c !== change));
      if (choice === "reload") void reloadTabFromDisk(change.tabId);
      else if (choice === "keep") patchTab(change.tabId, (t) => ({ ...t, diskMtime: change.mtime ?? null, diskSize: change.size ?? null }));
      else if (choice === "keepInEditor") patchTab(change.tabId, (t) => ({ ...t, diskMtime: null, diskSize: null }));
      else closeTabsNow([change.tabId]);
    },
    [closeTabsNow, patchTab, reloadTabFromDisk],
  );

  // ---- Folders ----
  const addVault = useCallback(
    (path: string) => {
      update((s) => {
        const existing = s.vaults.find((v) => samePath(v.path, path));
        const fresh = existing ? { ...existing, addedAt: Date.now() } : makeVault(path);
        const vaults = existing ? s.vaults.map((v) => (v === existing ? fresh : v)) : [fresh, ...s.vaults];
        return { ...s, vaults, activeVaultId: fresh.id };
      });
      setSidebarOpen(true);
      setStatus(`Opened vault ${path}`);
    },
    [update, setStatus],
  );

  const openFolder = useCallback(async () => {
    try {
      if (!isDesktopRuntime()) return;
      const picked = await openDialog({ directory: true, multiple: false });
      if (typeof picked === "string") addVault(picked);
    } catch (e) {
      setStatus(failureMessage(e, "Could not open vault"));
    }
  }, [addVault, setStatus]);

  const switchVault = useCallback(
    (id: string) => {
      update((s) => ({ ...s, activeVaultId: id }));
      setSidebarOpen(true);
    },
    [update],
  );

  const removeVault = useCallback(
    (id: string) => {
      const v = stateRef.current.vaults.find((x) => x.id === id);
      if (!v) return;
      update((s) => ({
        ...s,
        vaults: s.vaults.filter((x) => x.id !== id),
        activeVaultId: s.activeVaultId === id ? null : s.activeVaultId,
      }));
      setStatus(`Removed ${v.name} from sidebar (files kept on disk)`);
    },
    [update, setStatus],
  );

  const setFolderExpanded = useCallback((path: string, value: boolean) => {
    setExpanded((e) => {
      const next = { ...e, [path]: value };
      saveExpandedFolders(next);
      return next;
    });
  }, []);

  const expandedRef = useRef(expanded);
  expandedRef.current = expanded;
  const toggleFolder = useCallback(
    (path: string, depth: number) => setFolderExpanded(path, !(expandedRef.current[path] ?? depth === 0)),
    [setFolderExpanded],
  );
  const openTreeMenu = useCallback((target: TreeTarget, x: number, y: number) => setTreeMenu({ target, x, y }), []);

  const expandAll = useCallback(
    (how: ExpandHow) => {
      setExpanded((e) => {
        const next = expandFolders(tree, e, how);
        saveExpandedFolders(next);
        return next;
      });
    },
    [tree],
  );

  // ---- Creating, renaming and deleting from the tree ----
  const askName = useCallback(
    async (title: string, value: string, confirmLabel: string): Promise<string | null> => {
      const answer = await promptText({ title, value, confirmLabel });
      const checked = checkItemName(answer);
      if (!checked) return null;
      if ("error" in checked) {
        setStatus(checked.error);
        return null;
      }
      return checked.name;
    },
    [setStatus],
  );

  const newFileIn = useCallback(
    async (folder: string, ext: string, title = "New file name", value = `Untitled.${ext}`) => {
      const name = await askName(title, value, "Create");
      if (!name) return;
      const path = joinPath(folder, withDefaultExtension(name, ext));
      try {
        await createFile(path, "");
        reloadTree();
        await openPathInTab(path);
      } catch (e) {
        setStatus(failureMessage(e, "Could not create file"));
      }
    },
    [askName, openPathInTab, reloadTree, setStatus],
  );

  const newFolderIn = useCallback(
    async (folder: string) => {
      const name = await askName("New folder name", "New Folder", "Create");
      if (!name) return;
      try {
        await createFolder(joinPath(folder, name));
        reloadTree();
      } catch (e) {
        setStatus(failureMessage(e, "Could not create folder"));
      }
    },
    [askName, reloadTree, setStatus],
  );

  const renameFile = useCallback(
    async (path: string) => {
      const oldName = fileNameOf(path.replace(/[\\/]+$/, ""));
      const name = await askName("New name", oldName, "Rename");
      if (!name || name === oldName) return;
      const target = renamedPath(path, name);
      const key = pathKey(path);
      renaming.current.add(key);
      try {
        await renamePath(path, target);
        let stat = null;
        try {
          stat = await statFile(target);
        } catch {
          stat = null;
        }
        update((s) => ({
          ...s,
          tabs: tabsAfterRename(s.tabs, path, target, stat).map((t) => assignVault(t, s.vaults)),
        }));
        reloadTree();
        setStatus(`Renamed ${oldName} → ${name}`);
      } catch (e) {
        setStatus(failureMessage(e, "Could not rename"));
      } finally {
        renaming.current.delete(key);
      }
    },
    [askName, reloadTree, setStatus, update],
  );

  const deleteFile = useCallback(
    async (path: string) => {
      flushPendingEditorChanges();
      const affected = tabsAffectedBy(stateRef.current.tabs, path);
      const dirty = affected.filter(isDirty);
      if (dirty.length > 0) {
        const names = dirty.map((t) => t.name).join(", ");
        const yes = await confirmAsk({
          title: dirty.length === 1 ? `${names} has unsaved changes` : `${dirty.length} open files have unsaved changes`,
          detail: `Deleting closes ${dirty.length === 1 ? "its tab" : "their tabs"} and the unsaved text is lost.${
            dirty.length > 1 ? `\n${names}` : ""
          }`,
          confirmLabel: "Delete and discard",
          danger: true,
        });
        if (!yes) {
          setStatus("Delete cancelled");
          return;
        }
      }
      try {
        await deletePath(path);
        const gone = tabsAffectedBy(stateRef.current.tabs, path).map((t) => t.id);
        closeTabsNow(gone);
        reloadTree();
        setStatus("Deleted");
      } catch (e) {
        setStatus(failureMessage(e, "Could not delete"));
      }
    },
    [closeTabsNow, reloadTree, setStatus],
  );

  const runTreeAction = useCallback(
    async (action: TreeAction, target: TreeTarget) => {
      try {
        switch (action) {
          case "open":
            if (target.kind === "file") await openPathInTab(target.path);
            break;
          case "openExternal":
            await invoke("open_external", { url: target.path });
            setStatus("Opened in default app");
            break;
          case "createKb":
            break;
          case "newFile":
            await newFileIn(target.parent, "md", "New file name", "Untitled.md");
            break;
          case "newFolder":
            await newFolderIn(target.parent);
            break;
          case "rename":
            await renameFile(target.path);
            break;
          case "delete":
            if (getBoolSetting("skipDeleteConfirm", false)) await deleteFile(target.path);
            else setDeleteRequest({ path: target.path, name: fileNameOf(target.path), isFolder: target.kind === "folder" });
            break;
          case "copyPath":
            await clipboardWriteText(target.path);
            setStatus("Copied path to clipboard");
            break;
          case "copyVaultPath": {
            const s = stateRef.current;
            const v = s.vaults.find((x) => x.id === s.activeVaultId) ?? null;
            await clipboardWriteText(vaultRelativePath(target.path, v));
            setStatus("Copied vault path to clipboard");
            break;
          }
          case "reveal":
            await invoke("reveal_in_explorer", { path: target.path });
            break;
        }
      } catch (e) {
        setStatus(failureMessage(e, "Tree action failed"));
      }
    },
    [deleteFile, newFileIn, newFolderIn, openPathInTab, renameFile, setStatus],
  );

  // ---- Window state ----
  const toggleSidebar = useCallback(() => setSidebarOpen((o) => !o), []);
  const toggleFocusMode = useCallback(() => setFocusMode((f) => !f), []);
  const toggleFullscreen = useCallback(async () => {
    try {
      const now = await isFullscreen();
      await setFullscreen(!now);
      setFullscreenState(!now);
    } catch {
      /* the window keeps its state */
    }
  }, []);

  useEffect(() => setBoolSetting("sidebarOpen", sidebarOpen), [sidebarOpen]);
  useEffect(() => setNumberSetting("sidebarWidth", sidebarWidth), [sidebarWidth]);
  useEffect(() => saveCaptureSettings(captureSettings), [captureSettings]);
  useEffect(() => {
    document.title = windowTitle(current);
  });

  // ---- Keys and page events, reading the newest actions through a table ----
  const keyTable = useRef<ShellKeyTable | null>(null);
  keyTable.current = {
    focusMode,
    tabIds: tabs.map((t) => t.id),
    activeTabId: activeId,
    activeIsPlan: false,
    handleNew: () => handleNew("md"),
    handleCloseTab,
    handleSave,
    handleSaveAs,
    handleOpen: () => void handleOpen(),
    setActiveTabId,
    toggleSidebar,
    toggleFocusMode,
    toggleFullscreen: () => void toggleFullscreen(),
    openRecentFiles: () => setRecentOpen(true),
    editorUndo: () => getActiveEditor()?.undo(),
    editorRedo: () => getActiveEditor()?.redo(),
    setStatus,
  };
  useEffect(() => installShellKeys(window, () => keyTable.current!), []);

  // ---- Start: listen first, restore the session, then take what the native side queued ----
  const openRef = useRef(openPathInTab);
  openRef.current = openPathInTab;
  const addVaultRef = useRef(addVault);
  addVaultRef.current = addVault;

  const handleDrop = useCallback(
    async (paths: string[]) => {
      const folders: string[] = [];
      const files: string[] = [];
      for (const p of paths) ((await pathIsDir(p)) ? folders : files).push(p);
      for (const f of folders) {
        if (!alive.current) return;
        addVaultRef.current(f);
      }
      // Pictures are inserted by the paste and images module once it is part of the window.
      const { others } = splitDroppedFiles(files);
      const openable = await filterSupportedPaths(others);
      for (const p of openable) {
        if (!alive.current) return;
        await openRef.current(p);
      }
      if (folders.length === 0 && openable.length === 0) setStatus(DROP_NOTHING);
    },
    [setStatus],
  );

  // Capture links become notes through the Knowledge Base and quick-capture pages; until those
  // are part of the window the user is told so rather than the link vanishing silently.
  const captureSettingsRef = useRef(captureSettings);
  captureSettingsRef.current = captureSettings;
  const captureRef = useRef((link: string) => {
    if (!captureSettingsRef.current.urlSchemeEnabled || !link.startsWith("zudoze://")) return;
    setStatus("Capture links are not available in this build yet");
  });

  const dropRef = useRef(handleDrop);
  dropRef.current = handleDrop;

  const subscriptions = useRef<Promise<unknown> | null>(null);
  useEffect(() => {
    alive.current = true;
    const unlistens: UnlistenFn[] = [];
    let active = true;
    const keep = (p: Promise<UnlistenFn>) =>
      p.then(
        (un) => {
          if (active) unlistens.push(un);
          else un();
        },
        () => undefined,
      );
    if (isDesktopRuntime()) {
      subscriptions.current = Promise.all([
        keep(listen<string>("open-file-request", (e) => typeof e.payload === "string" && void openRef.current(e.payload))),
        keep(listen<string>("capture-url", (e) => typeof e.payload === "string" && captureRef.current(e.payload))),
        keep(listen("zudoze://drag-enter", () => setDropOverlay(true))),
        keep(listen("zudoze://drag-over", () => setDropOverlay(true))),
        keep(listen("zudoze://drag-leave", () => setDropOverlay(false))),
        keep(
          listen<{ paths?: unknown }>("zudoze://drag-drop", (e) => {
            setDropOverlay(false);
            const paths = Array.isArray(e.payload?.paths) ? e.payload.paths.filter((p): p is string => typeof p === "string") : [];
            void dropRef.current(paths);
          }),
        ),
      ]);
    } else {
      subscriptions.current = Promise.resolve();
    }
    (async () => {
      const session = await loadSession();
      if (!active) return;
      update((s) => restoreSession(s, session));
      setCursorLine(1);
      setShellReady(true);
    })();
    return () => {
      active = false;
      alive.current = false;
      for (const un of unlistens) un();
    };
    // Runs once per mount: the session is restored exactly once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const startupDone = useRef(false);
  useEffect(() => {
    if (!shellReady || startupDone.current) return;
    startupDone.current = true;
    (async () => {
      // A request that arrives between a take command and a late subscription would be lost.
      await subscriptions.current;
      try {
        const doc = await openInitialDocument();
        if (doc?.path) await openRef.current(doc.path);
      } catch (e) {
        setStatus(e instanceof Error || typeof e === "string" ? failureMessage(e, "Could not open initial file") : "Could not open initial file");
      }
      for (const p of await takePendingOpenFiles()) {
        if (!alive.current) return;
        await openRef.current(p);
      }
      if (alive.current) setStartupSettled(true);
      try {
        const links = await invoke<unknown>("take_pending_capture");
        if (Array.isArray(links)) {
          for (const link of links) {
            if (!alive.current || !captureSettingsRef.current.urlSchemeEnabled) break;
            if (typeof link === "string") captureRef.current(link);
          }
        }
      } catch {
        /* ignored */
      }
    })();
  }, [shellReady, setStatus]);

  // ---- Session: saved 1.5 s after the last change, and at once when the page goes away ----
  const saver = useMemo(() => new SessionSaver(), []);
  useEffect(() => {
    if (shellReady) saver.schedule(sessionFromState(tabsState));
  }, [tabsState, shellReady, saver]);
  useEffect(() => {
    const onHide = () => {
      if (!shellReady) return;
      flushPendingEditorChanges();
      saver.flush(sessionFromState(stateRef.current));
    };
    window.addEventListener("pagehide", onHide);
    window.addEventListener("beforeunload", onHide);
    return () => {
      window.removeEventListener("pagehide", onHide);
      window.removeEventListener("beforeunload", onHide);
    };
  }, [shellReady, saver]);

  // ---- Focus: look for changes on disk and list the tree again ----
  useEffect(() => {
    const onFocus = () => {
      reloadTree();
      void checkExternalChanges();
    };
    window.addEventListener("focus", onFocus);
    return () => window.removeEventListener("focus", onFocus);
  }, [reloadTree, checkExternalChanges]);

  // ---- Layout ----
  const displayNames = useMemo(() => vaultDisplayNames(vaults), [vaults]);
  const activeKind = editorKindForPath(current?.path ?? current?.name ?? null);
  const pendingChange = changeQueue.find((c) => tabs.some((t) => t.id === c.tabId)) ?? null;
  const pendingChangeTab = pendingChange ? tabs.find((t) => t.id === pendingChange.tabId)! : null;
  const closeTabsList = closeRequest ? tabs.filter((t) => closeRequest.ids.includes(t.id)) : [];

  const wordCount = useWordCount(activeId, current?.content ?? "");
  // Views that are not part of this window yet say so plainly instead of doing nothing.
  const notYet = (what: string) => () => setStatus(`${what} is not available in this build yet`);

  const appClass = ["app", focusMode ? "focus-mode" : "", fullscreen ? "fullscreen" : ""].filter(Boolean).join(" ");

  return (
    <div className={appClass}>
      <div className="tabbar-row">
        <TabBar
          tabs={tabs}
          vaults={vaults}
          activeTabId={activeId}
          layout={captureSettings.tabLayout}
          maxRows={captureSettings.tabMaxRows}
          fileTypes={NEW_FILE_TYPES}
          tabTooltip={(t) => tabTooltip(t as Tab, vaults)}
          onActivate={setActiveTabId}
          onClose={handleCloseTab}
          onNewType={(ext) => handleNew(ext)}
          onOpen={() => void handleOpen()}
          onReorder={(a, b) => update((s) => ({ ...s, tabs: reorderTab(s.tabs, a, b) }))}
          onTogglePin={(id) => update((s) => ({ ...s, tabs: togglePin(s.tabs, id) }))}
          onCloseOthers={(id) => requestClose(otherTabIds(stateRef.current, id), id)}
          onCloseToRight={(id) => requestClose(tabIdsToRight(stateRef.current, id), id)}
          onReload={(id) => void reloadTab(id)}
          onRename={(id) => {
            const p = stateRef.current.tabs.find((t) => t.id === id)?.path;
            if (p) void renameFile(p);
          }}
          onCopyPath={(id) => {
            const t = stateRef.current.tabs.find((x) => x.id === id);
            if (!t?.path) return;
            clipboardWriteText(t.path).then(
              () => setStatus(`Copied path: ${t.name}`),
              () => setStatus("Could not copy path to clipboard"),
            );
          }}
          onReveal={(id) => {
            const p = stateRef.current.tabs.find((t) => t.id === id)?.path;
            if (p) invoke("reveal_in_explorer", { path: p }).catch((e) => setStatus(failureMessage(e, "Could not reveal in Explorer")));
          }}
        />
      </div>
      <div className="app-body">
        <Ribbon
          onToggleKb={notYet("The Knowledge Base")}
          kbActive={false}
          onOpen={() => void handleOpen()}
          onToggleSidebar={toggleSidebar}
          onOpenRecents={() => setRecentOpen(true)}
          onOpenSettings={notYet("The settings dialog")}
          onOpenTips={notYet("The tips tour")}
          onAbout={notYet("The About dialog")}
          onToggleFocus={toggleFocusMode}
          onToggleFullscreen={() => void toggleFullscreen()}
          onToggleTabLayout={() =>
            setCaptureSettings((c) => ({ ...c, tabLayout: c.tabLayout === "multi" ? "single" : "multi" }))
          }
          focusActive={focusMode}
          fullscreenActive={fullscreen}
          tabLayout={captureSettings.tabLayout}
          sidebarOpen={sidebarOpen}
        />
        {sidebarOpen && (
          <VaultSidebar
            folders={vaults}
            activeFolder={activeVault}
            displayNames={displayNames}
            tree={tree}
            width={sidebarWidth}
            onWidth={setSidebarWidth}
            onSwitch={switchVault}
            onRemove={removeVault}
            onOpenFolder={() => void openFolder()}
            fileTypes={NEW_FILE_TYPES}
            onNewFile={(ext) => activeVault && void newFileIn(activeVault.path, ext)}
            onNewFolder={() => activeVault && void newFolderIn(activeVault.path)}
            onExpand={expandAll}
            expanded={expanded}
            activePath={current?.path ?? null}
            onToggleFolder={toggleFolder}
            onOpenFile={openFromTree}
            onContextMenu={openTreeMenu}
          />
        )}
        <main className={`editor-panel ${editorPanelClass(editorMode, activeKind === "markdown")}`}>
          {current && !isEmailPath(current.path) && (
            <div className="editor-toolbar">
              <FileActionsMenu
                canSave={true}
                onSave={handleSave}
                onSaveAs={handleSaveAs}
                canExport={false}
                onExport={() => undefined}
                exportItems={[]}
              />
            </div>
          )}
          <div className="editor-surface">
            {tabs.length === 0 ? (
              <div className="editor-empty">No document open</div>
            ) : (
              tabs
                .filter((t) => mounted.current.has(t.id))
                .map((t) => (
                  <div key={t.id} className="editor-pane" hidden={t.id !== activeId} data-tab-id={t.id}>
                    {isEmailPath(t.path) ? (
                      <div className="editor-empty">E-mail messages open in the e-mail viewer, which is not available in this build yet.</div>
                    ) : (
                      <MarkdownEditor
                        ref={handleRefFor(t.id)}
                        content={t.content}
                        onChange={(text) => patchTab(t.id, (x) => (x.content === text ? x : { ...x, content: text }))}
                        cursorLine={t.id === activeId ? cursorLine : null}
                        onCursorLine={(line) => cursorLines.current.set(t.id, line)}
                        mode={editorMode}
                        documentPath={t.path}
                        kind={editorKindForPath(t.path ?? t.name)}
                        language={t.language ?? syntaxLanguageForPath(t.path ?? t.name)}
                        wrap={wordWrap}
                        reloadKey={t.extReload ?? 0}
                        loadLanguage={loadSyntaxLanguage}
                        codeLanguages={EDITOR_LANGUAGES}
                      />
                    )}
                  </div>
                ))
            )}
          </div>
        </main>
      </div>
      <StatusBar
        message={status}
        activeTab={current}
        wordCount={wordCount}
        fontStack={themeState.fontStack}
        onCycleFontStack={themeState.cycleFontStack}
        theme={themeState.theme}
        onCycleTheme={themeState.cycleTheme}
        showModeSwitch={tabs.length > 0}
        editorMode={editorMode}
        onEditorMode={setEditorMode}
      />
      {dropOverlay && (
        <div className="drop-overlay">
          <div className="drop-card">Drop files or folders to open them</div>
        </div>
      )}
      {treeMenu && (
        <TreeContextMenu
          target={treeMenu.target}
          x={treeMenu.x}
          y={treeMenu.y}
          canCreateKb={false}
          onAction={(a, t) => void runTreeAction(a, t)}
          onClose={() => setTreeMenu(null)}
        />
      )}
      {recentOpen && (
        <RecentFilesDialog
          files={tabsState.recentFiles}
          onPick={(p) => void openPathInTab(p)}
          onClose={() => setRecentOpen(false)}
        />
      )}
      {deleteRequest && (
        <DeleteConfirmDialog
          name={deleteRequest.name}
          isFolder={deleteRequest.isFolder}
          onCancel={() => setDeleteRequest(null)}
          onDelete={(skip) => {
            if (skip) setBoolSetting("skipDeleteConfirm", true);
            const p = deleteRequest.path;
            setDeleteRequest(null);
            void deleteFile(p);
          }}
        />
      )}
      {closeRequest && closeTabsList.length > 0 && <CloseConfirmDialog tabs={closeTabsList} onChoose={(c) => void answerClose(c)} />}
      {pendingChange && pendingChangeTab && !closeRequest && (
        <ExternalChangeDialog change={pendingChange} tab={pendingChangeTab} onChoose={(c) => answerChange(pendingChange, c)} />
      )}
      <PromptHost />
    </div>
  );
}

export default App;
