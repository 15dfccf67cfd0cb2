// Shift+Alt+arrows grow a column (rectangular) selection from where it began:
// the first press takes the main selection's anchor and head, later presses
// move the head, and any other selection change or edit starts afresh.
import { countColumn, EditorSelection, type EditorState, findColumn, StateEffect, StateField } from "@codemirror/state";
import { EditorView, type KeyBinding } from "@codemirror/view";

interface LineCol {
  line: number;
  col: number;
}
interface Rectangle {
  anchor: LineCol;
  head: LineCol;
}

const setRectangle = StateEffect.define<Rectangle>();

export const rectangleField = StateField.define<Rectangle | null>({
  create: () => null,
  update(value, tr) {
    for (const e of tr.effects) if (e.is(setRectangle)) return e.value;
    return tr.selection || tr.docChanged ? null : value;
  },
});

function lineCol(state: EditorState, pos: number): LineCol {
  const line = state.doc.lineAt(pos);
  return { line: line.number, col: countColumn(line.text, state.tabSize, pos - line.from) };
}

/** The selection ranges of the block between two corners, one per line. */
export function rectangleRanges(state: EditorState, anchor: LineCol, head: LineCol) {
  const [lo, hi] = [Math.min(anchor.col, head.col), Math.max(anchor.col, head.col)];
  const ranges = [];
  for (let n = Math.min(anchor.line, head.line); n <= Math.max(anchor.line, head.line); n++) {
    const line = state.doc.line(n);
    const start = findColumn(line.text, lo, state.tabSize, true);
    if (start < 0) {
      ranges.push(EditorSelection.cursor(line.to));
      continue;
    }
    const end = findColumn(line.text, hi, state.tabSize, false);
    ranges.push(EditorSelection.range(line.from + start, line.from + end));
  }
  return ranges;
}

function grow(lineDelta: number, colDelta: number) {
  return (view: EditorView): boolean => {
    const state = view.state;
    const current = state.field(rectangleField, false) ?? null;
    const anchor = current ? current.anchor : lineCol(state, state.selection.main.anchor);
    const oldHead = current ? current.head : lineCol(state, state.selection.main.head);
    const head = {
      line: Math.min(Math.max(1, oldHead.line + lineDelta), state.doc.lines),
      col: Math.max(0, oldHead.col + colDelta),
    };
    const ranges = rectangleRanges(state, anchor, head);
    const mainIndex = head.line >= anchor.line ? ranges.length - 1 : 0;
    const selection = EditorSelection.create(ranges, mainIndex);
    view.dispatch({
      selection,
      effects: [setRectangle.of({ anchor, head }), EditorView.scrollIntoView(selection.main.head)],
      userEvent: "select",
    });
    return true;
  };
}

export const rectangularSelectionKeymap: readonly KeyBinding[] = [
  { key: "Shift-Alt-ArrowUp", run: grow(-1, 0), preventDefault: true },
  { key: "Shift-Alt-ArrowDown", run: grow(1, 0), preventDefault: true },
  { key: "Shift-Alt-ArrowLeft", run: grow(0, -1), preventDefault: true },
  { key: "Shift-Alt-ArrowRight", run: grow(0, 1), preventDefault: true },
];

/** The field; its keys are `rectangularSelectionKeymap`, placed in the editor's keymap. */
export const rectangularSelectionKeys = [rectangleField];
