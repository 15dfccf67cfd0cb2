import { forceParsing, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { markdownSupport } from "../syntax/markdownSupport";
import { mermaidField } from "./mermaidWidget";

const DIAGRAM = "```mermaid\nflowchart LR\n  A --> B\n```";

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
});

describe("diagrams found while the parse catches up", () => {
  // As with tables: the diagrams above the caret of a long note turn into widgets one parse step at a
  // time, and a first guess other than the height of their lines would move the caret's lines each key.
  it("leave the editor's height as it was", () => {
    const out = ["# Notes", ""];
    for (let s = 0; s < 100; s++) out.push(`## Part ${s}`, "", `Words of part ${s}, short enough for one line.`, "", DIAGRAM, "");
    const parent = document.createElement("div");
    document.body.appendChild(parent);
    const state = EditorState.create({ doc: out.join("\n"), selection: EditorSelection.cursor(0), extensions: [markdownSupport([]), mermaidField] });
    view = new EditorView({ state, parent });
    const before = view.contentHeight;
    expect(syntaxTree(view.state).length).toBeLessThan(view.state.doc.length);
    forceParsing(view, view.state.doc.length, 10000);
    let found = 0;
    view.state.field(mermaidField).deco.between(0, view.state.doc.length, () => void found++);
    expect(found).toBe(100);
    expect(view.contentHeight).toBe(before);
  });
});
