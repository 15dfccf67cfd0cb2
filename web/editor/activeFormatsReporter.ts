// Tells the host which formats are active at the selection, for the pressed
// buttons of its toolbar: once when built, then after every change of the
// selection or the text. A read-only editor and text documents report none;
// an unchanged record is not sent again.
import { ViewPlugin, type EditorView } from "@codemirror/view";
import { activeFormatsOf } from "./formatCommands";
import { EMPTY_ACTIVE_FORMATS, sameActiveFormats, type ActiveFormats } from "./formatSpecs";

export function activeFormatsReporter(report: (formats: ActiveFormats) => void, markdown: boolean) {
  return ViewPlugin.define((view) => {
    let last: ActiveFormats | null = null;
    const send = (v: EditorView) => {
      const next = markdown && !v.state.readOnly ? activeFormatsOf(v.state) : EMPTY_ACTIVE_FORMATS;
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
