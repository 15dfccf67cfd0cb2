import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { anchorSelection, insertAtAnchor, pasteAnchors } from "./pasteAnchor";

function view(doc: string, from: number, to = from) {
  const parent = document.createElement("div");
  document.body.append(parent);
  return new EditorView({ state: EditorState.create({ doc, selection: { anchor: from, head: to }, extensions: [pasteAnchors] }), parent });
}

describe("a paste lands where it began", () => {
  it.each([
    ["typing above moves it along", "abcXYZ", 3, 6, (v: EditorView) => v.dispatch({ changes: { from: 0, insert: "123" } }), "123abc[P]"],
    ["typing after it leaves it", "abcdef", 3, 3, (v: EditorView) => v.dispatch({ changes: { from: 5, insert: "!" } }), "abc[P]de!f"],
    ["the selection it replaces shrank", "abcdef", 2, 5, (v: EditorView) => v.dispatch({ changes: { from: 3, to: 4 } }), "ab[P]f"],
    ["its text deleted: it lands at the deletion", "abcdef", 4, 4, (v: EditorView) => v.dispatch({ changes: { from: 2, to: 6 } }), "ab[P]"],
    ["never past the end", "abcdef", 6, 6, (v: EditorView) => v.dispatch({ changes: { from: 0, to: 6, insert: "x" } }), "x[P]"],
  ])("%s", (_, doc, from, to, meanwhile, want) => {
    const v = view(doc, from, to);
    const anchor = anchorSelection(v);
    meanwhile(v);
    const place = anchor.place();
    insertAtAnchor(v, place, "[P]");
    anchor.release();
    expect(v.state.doc.toString()).toBe(want);
    expect(v.state.selection.main.head).toBe(place.from + 3);
    expect(v.state.field(pasteAnchors)).toEqual([]);
    v.destroy();
  });
});
