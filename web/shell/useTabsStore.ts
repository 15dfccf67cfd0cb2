// The tabs, folders and recent files as one record, mirrored in a ref so that
// async steps (a save, a dialog's answer) read the newest state, not the one
// of the render that started them.
import { useCallback, useEffect, useMemo, useRef, useState, type RefObject } from "react";
import { TabDocuments } from "./tabDocuments";
import { hasPlanBlock, PLAN_INFO } from "../plan";
import { initialTabsState, isDirty, withFacts, withTextFacts, type Tab, type TabsState } from "./tabs";

export type TabsStore = {
  state: TabsState;
  ref: RefObject<TabsState>;
  update: (fn: (s: TabsState) => TabsState) => void;
  patchTab: (id: string, patch: (t: Tab) => Tab) => void;
  /** The tabs' documents: the text each tab's editor owns, and what every reader of a tab's text asks. */
  documents: TabDocuments;
  /** Text from outside the editor: into the tab's document, with other changes of the record. */
  putText: (id: string, text: string, patch?: (t: Tab) => Tab) => void;
};

export function useTabsStore(): TabsStore {
  const [state, setState] = useState<TabsState>(initialTabsState);
  const ref = useRef(state);
  const update = useCallback((fn: (s: TabsState) => TabsState) => {
    const next = fn(ref.current);
    if (next === ref.current) return;
    ref.current = next;
    setState(next);
  }, []);
  const patchTab = useCallback(
    (id: string, patch: (t: Tab) => Tab) =>
      update((s) => {
        let changed = false;
        const tabs = s.tabs.map((t) => {
          if (t.id !== id) return t;
          const next = patch(t);
          changed ||= next !== t;
          return next;
        });
        // A patch that changes nothing renders nothing (the facts after a pause in typing mostly stay).
        return changed ? { ...s, tabs } : s;
      }),
    [update],
  );
  const documents = useMemo(
    () =>
      new TabDocuments(
        (id, doc) =>
          patchTab(id, (t) =>
            // The whole text is made only for a note that may hold a plan.
            withFacts(t, !doc.isSaved(t.savedContent), doc.contains(PLAN_INFO) && hasPlanBlock(doc.getText())),
          ),
        (id) => {
          const t = ref.current.tabs.find((x) => x.id === id);
          return !!t && !isDirty(t);
        },
        (id) => ref.current.tabs.find((x) => x.id === id)?.openedText,
      ),
    [patchTab],
  );
  const putText = useCallback(
    (id: string, text: string, patch: (t: Tab) => Tab = (t) => t) => {
      // A tab no editor has held yet starts from this text when one does.
      patchTab(id, (t) => withTextFacts({ ...patch(t), openedText: text }, text, hasPlanBlock));
      documents.replace(id, text);
    },
    [documents, patchTab],
  );
  return { state, ref, update, patchTab, documents, putText };
}

/** A ref that is true while the component is mounted: async steps stop once it is gone. */
export function useAlive(): RefObject<boolean> {
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  return alive;
}
