// Small constructs that real notes hold, drawn by a real editor view in every
// mode: none may break the view, and the finished page shows their words and
// none of their markup.
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { buildEditorExtensions, EditorSlots, type ExtensionCallbacks } from "../extensions";
import type { EditorMode } from "../types";
import { flat, REAL_NOTE_SAMPLES } from "../../common/realNoteSamples";

const callbacks: ExtensionCallbacks = {
  onPaste: () => false,
  onDocChanged: () => undefined,
  onCursorLine: () => undefined,
  openExternal: () => undefined,
  outline: () => null,
  readHeadings: () => [],
};

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()?.destroy();
});

function open(doc: string, mode: EditorMode, caret: number): EditorView {
  const extensions = buildEditorExtensions({ mode, kind: "markdown", wrap: true }, callbacks, new EditorSlots(), []);
  const state = EditorState.create({ doc, extensions, selection: EditorSelection.cursor(caret) });
  const parent = document.createElement("div");
  document.body.append(parent);
  const view = new EditorView({ state, parent });
  views.push(view);
  return view;
}

/** What the view draws as text, line by line (widgets' own text included). */
const drawn = (view: EditorView) => flat([...view.contentDOM.querySelectorAll(".cm-line")].map((l) => l.textContent).join("\n"));

const modes: EditorMode[] = ["live", "reading", "source"];
const cases = REAL_NOTE_SAMPLES.flatMap((s) => modes.map((mode) => [s.name, mode, s] as const));

describe("real notes in the editor", () => {
  it.each(cases)("%s opens in %s mode and survives the caret walking over it", (_name, mode, { doc }) => {
    const view = open(doc, mode, 0);
    for (let pos = 0; pos <= doc.length; pos++) view.dispatch({ selection: EditorSelection.cursor(pos) });
    view.dispatch({ changes: { from: doc.length, insert: "\nmore" } });
    expect(view.state.doc.toString()).toBe(`${doc}\nmore`);
  });

  it.each(cases.filter(([, mode]) => mode !== "source"))("%s in %s mode shows its words and hides its markup", (_name, mode, s) => {
    // The caret stands on a line of its own below the sample.
    const doc = `${s.doc}\n\nend`;
    const text = drawn(open(doc, mode, doc.length));
    for (const w of s.words) expect(text).toContain(w);
    for (const h of s.hidden) expect(text).not.toContain(h);
  });
});
