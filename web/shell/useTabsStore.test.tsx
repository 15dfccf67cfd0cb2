import { EditorState } from "@codemirror/state";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { isDirty } from "./tabs";
import { TEXT_SYNC_DELAY_MS } from "./tabDocuments";
import { useTabsStore, type TabsStore } from "./useTabsStore";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let store: TabsStore;
let renders = 0;
function Probe() {
  store = useTabsStore();
  renders++;
  return null;
}

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  renders = 0;
  act(() => root.render(<Probe />));
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

/** Types into the active tab's document as its editor would: each key records a new state, nothing more. */
function typeKeys(keys: string) {
  const tab = store.ref.current.tabs[0];
  const doc = store.documents.documentFor(tab.id, tab.openedText);
  let state = doc.editorState() ?? EditorState.create({ doc: doc.getText() });
  if (!doc.editorState()) doc.attach({ replace: () => undefined }, state);
  for (const key of keys) {
    state = state.update({ changes: { from: state.doc.length, insert: key } }).state;
    act(() => doc.noteEdited(state));
  }
}

describe("the tabs store and its documents", () => {
  it("marks a tab unsaved with its first key and renders nothing for the keys after it", () => {
    const id = store.ref.current.tabs[0].id;
    typeKeys("H");
    expect(isDirty(store.ref.current.tabs[0])).toBe(true);
    const record = store.ref.current.tabs[0];
    const rendersBefore = renders;
    typeKeys("ello");
    expect(renders).toBe(rendersBefore);
    expect(store.ref.current.tabs[0]).toBe(record);
    // Whoever needs the text asks the document, and gets every key.
    expect(store.documents.text(id)).toBe("Hello");
  });

  it("takes the facts from the text a pause after typing: a plan block, and text typed back to what is saved", () => {
    typeKeys("```zudoze-plan\nzoom: week\n```\n");
    act(() => vi.advanceTimersByTime(TEXT_SYNC_DELAY_MS));
    expect(store.ref.current.tabs[0]).toMatchObject({ dirty: true, plan: true });
    const id = store.ref.current.tabs[0].id;
    act(() => store.putText(id, ""));
    act(() => vi.advanceTimersByTime(TEXT_SYNC_DELAY_MS));
    expect(store.ref.current.tabs[0]).toMatchObject({ dirty: false, plan: false });
  });

  it("counts a tab as saved once the text it has was written", () => {
    typeKeys("draft");
    const id = store.ref.current.tabs[0].id;
    act(() => {
      store.patchTab(id, (t) => ({ ...t, savedContent: store.documents.text(id) }));
      store.documents.syncNow(id);
    });
    expect(isDirty(store.ref.current.tabs[0])).toBe(false);
  });
});
