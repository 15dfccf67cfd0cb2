// Tells the host which formats are active at the selection, for the pressed
// buttons of its toolbar: once when built, then after every change of the
// selection or the text, while the host gives a receiver. A read-only editor
// reports none; an unchanged record is not sent again.
import { ViewPlugin, type EditorView } from "@codemirror/view";
import { activeFormatsOf } from "./formatCommands";
import { EMPTY_ACTIVE_FORMATS, sameActiveFormats, type ActiveFormats } from "./formatSpecs";

export function activeFormatsReporter(receiver: () => ((formats: ActiveFormats) => void) | null) {
  return ViewPlugin.define((view) => {
    let last: ActiveFormats | null = null;
    const send = (v: EditorView) => {
      const report = receiver();
      if (!report) return;
      const next = !v.state.readOnly ? activeFormatsOf(v.state) : EMPTY_ACTIVE_FORMATS;
      if (last && sameActiveFormats(last, next)) return;
      last = next;
      report(next);
    };
    send(view);
    return {
      update(u) {
        if (u.docChanged || u.selectionSet) send(u.view);
      },
    };
  });
}
