// The tabs as Quick Capture sees them: where an append goes, and how a
// captured note opens.
import type { CaptureTabs } from "../kb";
import { addNewTab } from "./tabs";
import type { EditorPanes } from "./useEditorPanes";
import type { TabsStore } from "./useTabsStore";

export function captureTabsFor(store: TabsStore, panes: EditorPanes): CaptureTabs {
  return {
    target: () => {
      // The append goes after the newest text: the document's.
      const s = store.ref.current;
      const tab = s.tabs.find((t) => t.id === s.activeTabId) ?? s.tabs[0] ?? null;
      return tab && { id: tab.id, name: tab.name, path: tab.path, content: store.documents.text(tab.id) };
    },
    untitledCounter: () => store.ref.current.untitledCounter,
    // The editor takes the new text even while it has the focus.
    setText: (tabId, content) => store.putText(tabId, content, (t) => ({ ...t, extReload: (t.extReload ?? 0) + 1 })),
    openNew: (ext, content, stem, cursorLine) => {
      const { state, tab } = addNewTab(store.ref.current, ext, content, stem);
      // The captured text exists nowhere else: until it is saved the note counts as unsaved work,
      // so closing it asks first.
      store.update(() => ({ ...state, tabs: state.tabs.map((t) => (t.id === tab.id ? { ...t, savedContent: "" } : t)) }));
      panes.started(tab.id);
      panes.rememberCursor(tab.id, cursorLine);
      panes.shown(tab.id);
    },
  };
}
