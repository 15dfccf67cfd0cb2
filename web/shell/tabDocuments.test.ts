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
      (id, doc) => {
        const text = doc.getText();
        const r = records.get(id)!;
        if (r.content === text) return;
        syncs++;
        r.content = text;
      },
      (id) => records.get(id)!.content === records.get(id)!.savedContent,
      (id) => (id === "unopened" ? "as opened" : undefined),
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
    expect(docs.text("t")).toBe("saved!?");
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
    expect(docs.text("t")).toBe("");
    expect(records.get("t")!.content).toBe("saved!");
  });

  it("gives a tab no editor has held the text its record was opened with", () => {
    expect(docs.text("unopened")).toBe("as opened");
  });

  it("tells its listeners (the session writer) of each pause in the typing, never of a keystroke", () => {
    let settled = 0;
    docs.onSettled(() => settled++);
    typeInto("!");
    // The first key of a clean tab is passed on at once, and so is the news of it.
    expect(settled).toBe(1);
    typeInto(" and more");
    expect(settled).toBe(1);
    vi.advanceTimersByTime(400);
    expect(settled).toBe(2);
  });

  it("says it is being edited from a keystroke to the pause after it", () => {
    expect(docs.editing()).toBe(false);
    typeInto("!");
    typeInto("?");
    expect(docs.editing()).toBe(true);
    vi.advanceTimersByTime(400);
    expect(docs.editing()).toBe(false);
    typeInto("?");
    docs.syncAll();
    expect(docs.editing()).toBe(false);
  });
});
