// End and Shift+End in the live preview. The default End goes to the end of
// the row as drawn; on a line whose end is hidden syntax (a link's "](url)")
// that is anywhere inside the hidden part, and typing there writes into the
// link. On the last row of a line End goes to the line's real end instead.
import { EditorSelection, Prec, type SelectionRange } from "@codemirror/state";
import { type Command, EditorView, keymap } from "@codemirror/view";

/** Where End takes a range: the row's end, or the line's end on the line's last row. */
export function lineEndTarget(view: EditorView, range: SelectionRange): number {
  const line = view.state.doc.lineAt(range.head);
  const rowEnd = view.moveToLineBoundary(range, true).head;
  if (rowEnd >= line.to || rowEnd < line.from) return line.to;
  // Same row as the line's end: the rest of the line is hidden or empty.
  const rowStart = view.moveToLineBoundary(range, false).head;
  const lastRowStart = view.moveToLineBoundary(EditorSelection.cursor(line.to, -1), false).head;
  return rowStart === lastRowStart ? line.to : rowEnd;
}

function endCommand(extend: boolean): Command {
  return (view) => {
    const selection = EditorSelection.create(
      view.state.selection.ranges.map((r) => {
        const to = lineEndTarget(view, r);
        return extend ? EditorSelection.range(r.anchor, to, -1) : EditorSelection.cursor(to, -1);
      }),
      view.state.selection.mainIndex,
    );
    view.dispatch({ selection, scrollIntoView: true, userEvent: "select" });
    return true;
  };
}

export const lineEndKeys = Prec.high(
  keymap.of([
    { key: "End", run: endCommand(false), shift: endCommand(true), preventDefault: true },
  ]),
);
