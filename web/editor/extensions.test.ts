// The editor's compartments: a change of mode, kind or wrapping reconfigures
// the state in place and keeps the text, selection and undo history.
import { undoDepth } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { buildEditorExtensions, EditorSlots, reconfigureEditor, type EditorConfig, type ExtensionCallbacks } from "./extensions";

const callbacks: ExtensionCallbacks = {
  onPaste: () => false,
  onDocChanged: () => undefined,
  onCursorLine: () => undefined,
  openExternal: () => undefined,
  outline: () => null,
  readHeadings: () => [],
};

function typed(config: EditorConfig) {
  const slots = new EditorSlots();
  let state = EditorState.create({ doc: "", extensions: buildEditorExtensions(config, callbacks, slots, []) });
  state = state.update({ changes: { from: 0, insert: "ab\ncd" }, selection: EditorSelection.cursor(4), userEvent: "input.type" }).state;
  return { slots, state };
}

describe("reconfigureEditor", () => {
  const live: EditorConfig = { mode: "live", kind: "markdown", wrap: true };
  it.each<[string, EditorConfig, boolean, boolean]>([
    // name, next configuration, read-only after, wrapping after
    ["reading a note", { ...live, mode: "reading" }, true, true],
    ["source of a note", { ...live, mode: "source" }, false, true],
    ["a note saved as text without wrapping", { mode: "live", kind: "text", wrap: false }, false, false],
    ["reading a text document", { mode: "reading", kind: "text", wrap: true }, false, true],
  ])("%s keeps text, caret and history", (_name, next, readOnly, wraps) => {
    const { slots, state } = typed(live);
    const effects = reconfigureEditor(live, next, callbacks, slots, []);
    expect(effects.length).toBeGreaterThan(0);
    const after = state.update({ effects }).state;
    expect(after.doc.toString()).toBe("ab\ncd");
    expect(after.selection.main.head).toBe(4);
    expect(undoDepth(after)).toBe(1);
    expect(after.readOnly).toBe(readOnly);
    const wrapping = after
      .facet(EditorView.contentAttributes)
      .some((a) => typeof a === "object" && a.class === "cm-lineWrapping");
    expect(wrapping).toBe(wraps);
  });

  it("touches nothing when nothing changed", () => {
    const { slots } = typed(live);
    expect(reconfigureEditor(live, { ...live }, callbacks, slots, [])).toEqual([]);
  });
});
