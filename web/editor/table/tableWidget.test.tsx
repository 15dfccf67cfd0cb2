import { forceParsing, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { livePreview } from "../preview/livePreview";
import { widgetHeights } from "../preview/widgetHeights";
import { markdownSupport } from "../syntax/markdownSupport";
import { tableRangesIn } from "./tableField";

const TABLE = "| Item | Count | Note |\n| --- | ---: | --- |\n| a | 1 | one |\n| b | 2 | two |";

/** A long note whose tables all lie past what the first parse covers. */
function longNote(sections: number): string {
  const out = ["# Notes", ""];
  for (let s = 0; s < sections; s++) out.push(`## Part ${s}`, "", `Words of part ${s}, short enough for one line.`, "", TABLE, "");
  return out.join("\n");
}

let view: EditorView | null = null;
afterEach(() => {
  view?.destroy();
  view = null;
  widgetHeights.clear();
});

function open(doc: string): EditorView {
  const parent = document.createElement("div");
  document.body.appendChild(parent);
  const extensions = [markdownSupport([]), livePreview()];
  view = new EditorView({ state: EditorState.create({ doc, selection: EditorSelection.cursor(0), extensions }), parent });
  return view;
}

describe("tables found while the parse catches up", () => {
  // The parse reaches the lines above the caret only bit by bit on a long note, and each step turns the
  // tables it meets into widgets. Were a table's first guess not the height its lines already had, the
  // content above the caret would grow on every keystroke, and the editor would draw the lines around
  // the caret and their numbers again to keep them in place.
  it("leave the editor's height as it was", () => {
    const v = open(longNote(200));
    const before = v.contentHeight;
    expect(syntaxTree(v.state).length).toBeLessThan(v.state.doc.length);
    expect(tableRangesIn(v.state, 0, v.state.doc.length).length).toBeLessThan(50);
    forceParsing(v, v.state.doc.length, 10000);
    expect(tableRangesIn(v.state, 0, v.state.doc.length)).toHaveLength(200);
    expect(v.contentHeight).toBe(before);
  });

  it("a table drawn before estimates the height it had then", () => {
    widgetHeights.set("table:" + TABLE, 321);
    const v = open(longNote(3));
    forceParsing(v, v.state.doc.length, 10000);
    const [first] = tableRangesIn(v.state, 0, v.state.doc.length);
    expect(v.lineBlockAt(first.from).height).toBe(321);
  });
});
