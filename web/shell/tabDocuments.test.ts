import { EditorState } from "@codemirror/state";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TabDocuments } from "./tabDocuments";

describe("the tabs' documents", () => {
  let records: Map<string, { content: string; savedContent: string }>;
  let syncs: number;
  let docs: TabDocuments;
  beforeEach(() => {
    vi.useFakeTimers();
    records = new Map([["t", { content: "saved", savedContent: "saved" }]]);
    syncs = 0;
    docs = new TabDocuments(
      (id, text) => {
        const r = records.get(id)!;
        if (r.content === text) return;
        syncs++;
        r.content = text;
      },
      (id) => records.get(id)!.content === records.get(id)!.savedContent,
      400,
    );
  });
  afterEach(() => vi.useRealTimers());

  function typeInto(text: string) {
    const doc = docs.documentFor("t", records.get("t")!.content);
    let state = EditorState.create({ doc: doc.getText() });
    doc.attach({ replace: () => undefined }, state);
    for (const ch of text) {
      state = state.update({ changes: { from: state.doc.length, insert: ch } }).state;
      doc.noteEdited(state);
    }
  }

  it("passes the first edit of a clean tab on at once, and later keys only after a pause", () => {
    typeInto("!");
    // The unsaved mark shows with the first key.
    expect(records.get("t")!.content).toBe("saved!");
    expect(syncs).toBe(1);
    typeInto(" and more");
    expect(syncs).toBe(1);
    vi.advanceTimersByTime(399);
    expect(syncs).toBe(1);
    vi.advanceTimersByTime(1);
    expect(records.get("t")!.content).toBe("saved! and more");
    expect(syncs).toBe(2);
  });

  it("gives anything that needs the newest text (a save, a close) the text at once", () => {
    typeInto("!");
    typeInto("?");
    expect(docs.textOf("t")).toBe("saved!?");
    docs.syncAll();
    expect(records.get("t")!.content).toBe("saved!?");
    vi.runAllTimers();
    expect(syncs).toBe(2);
  });

  it("drops a closed tab's document and its waiting copy", () => {
    typeInto("!");
    typeInto("?");
    docs.close(["t"]);
    vi.runAllTimers();
    expect(docs.textOf("t")).toBeNull();
    expect(records.get("t")!.content).toBe("saved!");
  });
});
