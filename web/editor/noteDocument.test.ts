import { EditorState } from "@codemirror/state";
import { describe, expect, it, vi } from "vitest";
import { DocumentRegistry, NoteDocument } from "./noteDocument";

describe("a note's document", () => {
  it("records an edit without copying the text, and copies it once however often it is read", () => {
    const doc = new NoteDocument("hello");
    let state = EditorState.create({ doc: "hello" });
    doc.attach({ replace: () => undefined }, state);
    const toString = vi.spyOn(state.doc.constructor.prototype, "toString");
    for (const ch of " world") {
      state = state.update({ changes: { from: state.doc.length, insert: ch } }).state;
      doc.noteEdited(state);
    }
    expect(toString).not.toHaveBeenCalled();
    expect(doc.getText()).toBe("hello world");
    expect(doc.getText()).toBe("hello world");
    expect(toString).toHaveBeenCalledTimes(1);
    expect(doc.version).toBe(6);
    toString.mockRestore();
  });

  it("sends outside text to the editor showing it, and keeps it itself when none does", () => {
    const doc = new NoteDocument("a");
    const sent: string[] = [];
    const release = doc.attach({ replace: (t) => sent.push(t) }, EditorState.create({ doc: "a" }));
    doc.replace("from disk");
    expect(sent).toEqual(["from disk"]);
    release();
    const heard = vi.fn();
    doc.subscribe(heard);
    doc.replace("appended");
    expect(doc.getText()).toBe("appended");
    expect(heard).toHaveBeenCalledTimes(1);
    // The same text again is no change.
    doc.replace("appended");
    expect(heard).toHaveBeenCalledTimes(1);
  });

  it("outlives its editor: a view built again starts from the last text", () => {
    const doc = new NoteDocument("");
    let state = EditorState.create({ doc: "" });
    const release = doc.attach({ replace: () => undefined }, state);
    state = state.update({ changes: { from: 0, insert: "typed before the layout changed" } }).state;
    doc.noteEdited(state);
    release();
    expect(doc.getText()).toBe("typed before the layout changed");
  });

  it("is one per key in a registry until closed", () => {
    const reg = new DocumentRegistry();
    const a = reg.open("t1", "x");
    expect(reg.open("t1", "other")).toBe(a);
    expect(a.getText()).toBe("x");
    reg.close("t1");
    expect(reg.get("t1")).toBeUndefined();
  });
});
