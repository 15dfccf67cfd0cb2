// The content history of tabs whose text a view edits outside the text editor (the plan view): each
// text the view reports is recorded, and undo and redo step through them.
import { useCallback, useRef } from "react";
import { emptyHistory, recordContent, redoContent, undoContent, type TabHistory } from "./tabs";
import type { TabsStore } from "./useTabsStore";

export type ContentHistory = {
  record: (tabId: string, text: string) => void;
  undo: (tabId: string | null) => void;
  redo: (tabId: string | null) => void;
};

export function useContentHistory(store: TabsStore): ContentHistory {
  const histories = useRef(new Map<string, TabHistory>());
  const { ref, putText, documents } = store;

  const record = useCallback(
    (tabId: string, text: string) => {
      const tab = ref.current.tabs.find((t) => t.id === tabId);
      if (!tab) return;
      const next = recordContent(histories.current.get(tabId) ?? emptyHistory(), documents.text(tabId), text, Date.now());
      if (!next) return;
      histories.current.set(tabId, next);
      putText(tabId, text);
    },
    [ref, putText, documents],
  );

  const step = useCallback(
    (tabId: string | null, move: typeof undoContent) => {
      const tab = ref.current.tabs.find((t) => t.id === tabId);
      if (!tab) return;
      const out = move(histories.current.get(tab.id) ?? emptyHistory(), documents.text(tab.id));
      if (!out) return;
      histories.current.set(tab.id, out.history);
      putText(tab.id, out.text);
    },
    [ref, putText, documents],
  );

  return {
    record,
    undo: useCallback((id) => step(id, undoContent), [step]),
    redo: useCallback((id) => step(id, redoContent), [step]),
  };
}
