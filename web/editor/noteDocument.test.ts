import { history, undo } from "@codemirror/commands";
import { EditorState, Text, type TransactionSpec } from "@codemirror/state";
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

describe("whether a note's document holds its saved text", () => {
  const big = Array.from({ length: 3000 }, (_, i) => `line ${i} of the note`).join("\n");

  function open(text: string) {
    const doc = new NoteDocument(text);
    let state = EditorState.create({ doc: doc.getText(), extensions: history() });
    doc.attach({ replace: () => undefined }, state);
    const apply = (spec: TransactionSpec | ((s: EditorState) => TransactionSpec)) => {
      state = state.update(typeof spec === "function" ? spec(state) : spec).state;
      doc.noteEdited(state);
    };
    const undoAll = () => {
      while (undo({ state, dispatch: (tr) => ((state = tr.state), doc.noteEdited(state)) }));
    };
    return { doc, apply, undoAll, state: () => state };
  }
  /** Counts the copies of text out of the tree's nodes and leaves. */
  function spyCopies(text: Text) {
    let leaf = text;
    while (leaf.children) leaf = leaf.children[0];
    const spies = [text, leaf].map((t) => vi.spyOn(t.constructor.prototype as Text, "sliceString"));
    return { count: () => spies.reduce((n, s) => n + s.mock.calls.length, 0), restore: () => spies.forEach((s) => s.mockRestore()) };
  }
  const typeAt = (pos: number, text: string) => (s: EditorState) => ({ changes: { from: Math.min(pos, s.doc.length), insert: text } });

  type Case = [string, (n: ReturnType<typeof open>) => void, boolean];
  const cases: Case[] = [
    ["untouched", () => undefined, true],
    ["typed into", (n) => n.apply(typeAt(500, "x")), false],
    ["typed into and undone", (n) => (n.apply(typeAt(500, "x")), n.apply(typeAt(9000, "yz")), n.undoAll()), true],
    ["one letter changed for another (same length)", (n) => n.apply({ changes: { from: 100, to: 101, insert: "Q" } }), false],
    ["typed and deleted again by hand", (n) => (n.apply(typeAt(42, "ab")), n.apply({ changes: { from: 42, to: 44 } })), true],
    ["a letter deleted at one place and typed at another", (n) => (n.apply({ changes: { from: 10, to: 11 } }), n.apply(typeAt(20000, "k"))), false],
  ];

  it.each(cases)("%s", (_name, edit, saved) => {
    const note = open(big);
    edit(note);
    expect(note.doc.isSaved(big)).toBe(saved);
  });

  it.each(cases)("answers without copying the text: %s", (_name, edit, saved) => {
    const note = open(big);
    // A second saved-text object of the same content, as a save or a reload hands over.
    const savedCopy = (" " + big).slice(1);
    expect(note.doc.isSaved(savedCopy)).toBe(true);
    edit(note);
    const copies = spyCopies(note.state().doc);
    const iter = vi.spyOn(Text.prototype, "iter");
    expect(note.doc.isSaved(savedCopy)).toBe(saved);
    note.apply(typeAt(7, "more"));
    expect(note.doc.isSaved(savedCopy)).toBe(false);
    expect(copies.count()).toBe(0);
    expect(iter).not.toHaveBeenCalled();
    copies.restore();
    iter.mockRestore();
  });

  it("takes a saved copy of its own text as the saved version, and is unsaved again after the next key", () => {
    const note = open("first");
    note.apply(typeAt(5, " draft"));
    const written = note.doc.getText();
    expect(note.doc.isSaved("first")).toBe(false);
    expect(note.doc.isSaved(written)).toBe(true);
    note.apply(typeAt(0, "A "));
    expect(note.doc.isSaved(written)).toBe(false);
    note.apply({ changes: { from: 0, to: 2 } });
    expect(note.doc.isSaved(written)).toBe(true);
  });

  it("holds text put in from outside as the editor's, and a reload's text as saved", () => {
    let state = EditorState.create({ doc: "old" });
    const doc = new NoteDocument("old");
    doc.attach(
      {
        replace: (t) => {
          state = state.update({ changes: { from: 0, to: state.doc.length, insert: t } }).state;
          doc.noteEdited(state);
        },
      },
      state,
    );
    doc.replace("new from disk");
    expect(doc.isSaved("new from disk")).toBe(true);
    expect(doc.isSaved("old")).toBe(false);
  });

  it("says whether its text holds a mark, searching only the changed lines after an edit", () => {
    const note = open(big);
    expect(note.doc.contains("zudoze-plan")).toBe(false);
    note.apply(typeAt(20000, "\n```zudoze-plan\n"));
    const copies = spyCopies(note.state().doc);
    expect(note.doc.contains("zudoze-plan")).toBe(true);
    expect(copies.count()).toBeGreaterThan(0);
    expect(copies.count()).toBeLessThan(5);
    copies.restore();
    note.undoAll();
    expect(note.doc.contains("zudoze-plan")).toBe(false);
  });
});
