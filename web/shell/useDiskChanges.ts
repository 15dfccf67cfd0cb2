// Changes other programs make to open files: noticed on focus and before a
// save, queued one per tab, and answered through the external-change dialog.
import { useCallback, useRef, useState, type RefObject } from "react";
import { isDesktopRuntime } from "../host";
import type { ExternalChoice } from "./AppDialogs";
import { failureMessage, openDocumentByPath, readFileTextNormalized, statFile } from "../files";
import { findExternalChanges, type DiskIo } from "./fileActionRules";
import { confirmAsk } from "../ui/prompt";
import { isDirty, type ExternalChange } from "./tabs";
import type { TabsStore } from "./useTabsStore";

export const diskIo: DiskIo = {
  stat: (path) => statFile(path),
  readText: (path) => readFileTextNormalized(path),
  warn: (tag, path, detail) => console.warn(tag, path, detail),
};

/** The queue of changes waiting for an answer; shared by saving (which may find one) and closing (which drops them). */
export type ChangeQueue = {
  queue: ExternalChange[];
  ref: RefObject<ExternalChange[]>;
  add: (change: ExternalChange) => void;
  drop: (tabIds: readonly string[]) => void;
  remove: (change: ExternalChange) => void;
};

export function useChangeQueue(): ChangeQueue {
  const [queue, setQueue] = useState<ExternalChange[]>([]);
  const ref = useRef(queue);
  ref.current = queue;
  const add = useCallback((change: ExternalChange) => {
    setQueue((q) => (q.some((c) => c.tabId === change.tabId) ? q : [...q, change]));
  }, []);
  const drop = useCallback((ids: readonly string[]) => setQueue((q) => q.filter((c) => !ids.includes(c.tabId))), []);
  const remove = useCallback((change: ExternalChange) => setQueue((q) => q.filter((c) => c !== change)), []);
  return { queue, ref, add, drop, remove };
}

export type DiskChanges = {
  check: () => Promise<void>;
  reloadTab: (id: string) => Promise<void>;
  answer: (change: ExternalChange, choice: ExternalChoice) => void;
  /** Paths being renamed by the app itself, which are not someone else's change. */
  renaming: RefObject<Set<string>>;
};

export function useDiskChanges(
  store: TabsStore,
  changes: ChangeQueue,
  closeTabs: (ids: readonly string[]) => void,
  setStatus: (text: string) => void,
  alive: RefObject<boolean>,
): DiskChanges {
  const { ref: stateRef, update, patchTab, putText, documents } = store;
  const { add: queueChange, remove: removeChange, ref: queueRef } = changes;
  const renaming = useRef(new Set<string>());
  const checking = useRef(false);

  const check = useCallback(async () => {
    if (checking.current || !isDesktopRuntime()) return;
    checking.current = true;
    try {
      const { adopt, queue } = await findExternalChanges(
        stateRef.current.tabs,
        { queued: new Set(queueRef.current.map((c) => c.tabId)), renaming: renaming.current },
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
  }, [alive, queueChange, queueRef, stateRef, update]);

  const reloadFromDisk = useCallback(
    async (id: string) => {
      const tab = stateRef.current.tabs.find((t) => t.id === id);
      if (!tab?.path) return;
      try {
        const doc = await openDocumentByPath(tab.path);
        putText(id, doc.content, (t) => ({
          ...t,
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
    [putText, setStatus, stateRef],
  );

  const reloadTab = useCallback(
    async (id: string) => {
      documents.syncAll();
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
      await reloadFromDisk(id);
    },
    [documents, reloadFromDisk, stateRef],
  );

  const answer = useCallback(
    (change: ExternalChange, choice: ExternalChoice) => {
      removeChange(change);
      if (choice === "reload") void reloadFromDisk(change.tabId);
      else if (choice === "keep") patchTab(change.tabId, (t) => ({ ...t, diskMtime: change.mtime ?? null, diskSize: change.size ?? null }));
      else if (choice === "keepInEditor") patchTab(change.tabId, (t) => ({ ...t, diskMtime: null, diskSize: null }));
      else closeTabs([change.tabId]);
    },
    [closeTabs, patchTab, reloadFromDisk, removeChange],
  );

  return { check, reloadTab, answer, renaming };
}
