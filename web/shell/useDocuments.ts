// Documents in tabs: opening, creating, switching, saving and closing (with
// the unsaved-changes question).
import { useCallback, useRef, useState, type RefObject } from "react";
import { isEmailPath, OPEN_FILE_FILTERS } from "../editor";
import type { CloseChoice } from "./AppDialogs";
import {
  EMAIL_READ_ONLY,
  failureMessage,
  openDocument,
  openDocumentByPath,
  saveDocument,
  saveDocumentAs,
  type DocumentRecord,
} from "../files";
import { checkBeforeSave, readOnlySaveQuestion } from "./fileActionRules";
import { confirmAsk } from "../ui/prompt";
import {
  activeTab,
  addNewTab,
  assignVault,
  closeTabs,
  dirtyTabsAmong,
  isDirty,
  openDocumentInTab,
  savedAndClosedStatus,
  type Tab,
} from "./tabs";
import { diskIo, type ChangeQueue } from "./useDiskChanges";
import type { EditorPanes } from "./useEditorPanes";
import type { TabsStore } from "./useTabsStore";
import { requestFocus } from "../ui/focusOwner";
import type { Pictures } from "./usePictures";

export type CloseRequest = { ids: string[]; keep: string | null };

export type Documents = {
  showDocument: (doc: DocumentRecord) => Tab;
  openPath: (path: string) => Promise<void>;
  openWithDialog: () => Promise<void>;
  /** `prefix` replaces "new-" before the counter in the new tab's name. */
  newTab: (ext?: string, text?: string, prefix?: string) => void;
  activate: (id: string) => void;
  /** True when saved, false when it failed or was held back, null when a dialog was cancelled. */
  saveTab: (id: string, saveAs: boolean) => Promise<boolean | null>;
  save: () => void;
  saveAs: () => void;
  closeTabsNow: (ids: readonly string[], keep?: string | null) => void;
  requestClose: (ids: string[], keep: string | null) => void;
  closeTab: (id: string) => void;
  closeRequest: CloseRequest | null;
  answerClose: (choice: CloseChoice) => Promise<void>;
  /** Why the last save of a tab failed, by tab id; gone once a save of it succeeds or it closes. */
  saveErrors: Readonly<Record<string, string>>;
};

// The note's pictures become files beside it; the changed text is saved once more.
async function picturesAfterSave(
  id: string,
  oldPath: string | null,
  saved: DocumentRecord,
  step: Pictures["afterSave"],
  store: Pick<TabsStore, "patchTab" | "documents">,
): Promise<string> {
  if (!saved.path) return "";
  const { text, note } = await step(id, oldPath, { path: saved.path, content: saved.savedContent });
  if (text === null) return note;
  try {
    const again = await saveDocument({ ...saved, content: text, dirty: true });
    store.patchTab(id, (t) => ({
      ...t,
      savedContent: again.savedContent,
      diskMtime: again.diskMtime ?? null,
      diskSize: again.diskSize ?? null,
    }));
    store.documents.syncNow(id);
    return note;
  } catch (e) {
    return `. Images not ${oldPath ? "copied" : "saved"}: ${failureMessage(e, "Could not save file")}`;
  }
}

export function useDocuments(
  store: TabsStore,
  panes: EditorPanes,
  changes: ChangeQueue,
  reloadTree: () => void,
  setStatus: (text: string) => void,
  alive: RefObject<boolean>,
  afterSave?: Pictures["afterSave"],
): Documents {
  const { ref: stateRef, update, patchTab, documents } = store;
  const { started, shown, forget, getActiveEditor } = panes;
  const { add: queueChange, drop: dropChanges, ref: queueRef } = changes;
  const [closeRequest, setCloseRequest] = useState<CloseRequest | null>(null);
  const [saveErrors, setSaveErrors] = useState<Record<string, string>>({});
  const setSaveError = useCallback((id: string, message: string | null) => {
    setSaveErrors((all) => {
      if (message === null ? !(id in all) : all[id] === message) return all;
      const next = { ...all };
      if (message === null) delete next[id];
      else next[id] = message;
      return next;
    });
  }, []);

  // ---- Opening ----
  const showDocument = useCallback(
    (doc: DocumentRecord) => {
      documents.syncAll();
      const prior = stateRef.current;
      const res = openDocumentInTab(prior, doc, (id) => queueRef.current.some((c) => c.tabId === id));
      const before = prior.tabs.find((t) => t.id === res.tab.id);
      update(() => res.state);
      // A clean tab read again from disk: its document takes the file's text.
      if (res.reused && before && res.tab.extReload !== before.extReload) documents.replace(res.tab.id, res.tab.openedText);
      if (res.externalChange) queueChange(res.externalChange);
      if (res.reused) shown(res.tab.id);
      else started(res.tab.id);
      setStatus(res.reused ? (res.status ?? `${res.tab.name} is already open`) : `Opened ${res.tab.name}`);
      return res.tab;
    },
    [documents, queueChange, queueRef, setStatus, shown, started, stateRef, update],
  );

  const openPath = useCallback(
    async (path: string) => {
      try {
        const doc = await openDocumentByPath(path);
        if (!alive.current) return;
        showDocument(doc);
      } catch (e) {
        setStatus(failureMessage(e, "Could not open file"));
      }
    },
    [alive, showDocument, setStatus],
  );

  const openWithDialog = useCallback(async () => {
    try {
      const doc = await openDocument(OPEN_FILE_FILTERS);
      if (doc) showDocument(doc);
    } catch (e) {
      setStatus(failureMessage(e, "Could not open file"));
    }
  }, [showDocument, setStatus]);

  const newTab = useCallback(
    (ext = "md", text = "", prefix?: string) => {
      const counter = stateRef.current.untitledCounter;
      const { state, tab } = addNewTab(stateRef.current, ext, text, prefix === undefined ? undefined : prefix + counter);
      update(() => state);
      started(tab.id);
      setStatus(`Created ${tab.name}`);
    },
    [setStatus, started, stateRef, update],
  );

  const activate = useCallback(
    (id: string) => {
      update((s) => (s.activeTabId === id ? s : { ...s, activeTabId: id }));
      shown(id);
    },
    [shown, update],
  );

  // ---- Saving ----
  const saveTab = useCallback(
    async (id: string, saveAs: boolean): Promise<boolean | null> => {
      documents.syncAll();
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
          content: documents.text(id),
          savedContent: tab.savedContent,
          dirty: isDirty(tab),
        };
        const folder = stateRef.current.vaults.find((v) => v.id === stateRef.current.activeVaultId)?.path ?? null;
        const viaDialog = !(tab.path && !saveAs);
        const saved = viaDialog ? await saveDocumentAs(record, folder) : await saveDocument(record);
        // The save dialog took the keyboard: the caret goes back to the editor, where it was.
        if (viaDialog && activeTab(stateRef.current)?.id === id) requestFocus({ run: () => getActiveEditor()?.focus() });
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
        // Whether the tab is still unsaved is the document's text against what was written.
        documents.syncNow(id);
        const note = saved.path && afterSave ? await picturesAfterSave(id, tab.path, saved, afterSave, { patchTab, documents }) : "";
        setSaveError(id, null);
        setStatus(`Saved ${saved.name}${note}`);
        reloadTree();
        return true;
      } catch (e) {
        const message = failureMessage(e, "Could not save file");
        setSaveError(id, message);
        setStatus(message);
        // A file (or folder) the user may not write keeps its text: the tab's
        // text can still go to another file.
        const question = saveAs ? null : readOnlySaveQuestion(tab.name, message);
        if (question && (await confirmAsk(question))) return saveTabRef.current(id, true);
        return false;
      }
    },
    [documents, afterSave, getActiveEditor, patchTab, queueChange, reloadTree, setSaveError, setStatus, stateRef, update],
  );
  const saveTabRef = useRef(saveTab);
  saveTabRef.current = saveTab;

  const save = useCallback(() => {
    const t = activeTab(stateRef.current);
    if (t) void saveTab(t.id, false);
  }, [saveTab, stateRef]);

  const saveAs = useCallback(() => {
    const t = activeTab(stateRef.current);
    if (t) void saveTab(t.id, true);
  }, [saveTab, stateRef]);

  // ---- Closing ----
  const closeTabsNow = useCallback(
    (ids: readonly string[], keep: string | null = null) => {
      if (ids.length === 0) return;
      const before = activeTab(stateRef.current)?.id ?? null;
      forget(ids);
      documents.close(ids);
      for (const id of ids) setSaveError(id, null);
      update((s) => closeTabs(s, ids, keep));
      dropChanges(ids);
      // The tab now in front takes the keys, as a tab switched to does.
      const after = activeTab(stateRef.current)?.id ?? null;
      if (after !== null && after !== before) shown(after);
    },
    [documents, dropChanges, forget, setSaveError, shown, stateRef, update],
  );

  const requestClose = useCallback(
    (ids: string[], keep: string | null) => {
      if (ids.length === 0) return;
      documents.syncAll();
      if (dirtyTabsAmong(stateRef.current, ids).length > 0) setCloseRequest({ ids, keep });
      else closeTabsNow(ids, keep);
    },
    [documents, closeTabsNow, stateRef],
  );

  const closeTab = useCallback((id: string) => requestClose([id], null), [requestClose]);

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
    [closeRequest, closeTabsNow, saveTab, setStatus, stateRef],
  );

  return {
    showDocument,
    openPath,
    openWithDialog,
    newTab,
    activate,
    saveTab,
    save,
    saveAs,
    closeTabsNow,
    requestClose,
    closeTab,
    closeRequest,
    answerClose,
    saveErrors,
  };
}
