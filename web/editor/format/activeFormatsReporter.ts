// Tells the host which formats are active at the selection, for the pressed
// buttons of its toolbar: once when built, at once when the selection moves,
// and a short pause after typing stops or the parse moves on, while the host
// gives a receiver. The formats are read from the tree as the editor has parsed
// it, once that reaches the selection (a long note's parse may still be short
// of the caret after a key), so typing pays no parse for them. A read-only
// editor reports none; an unchanged record is not sent again.
import { syntaxTree } from "@codemirror/language";
import { ViewPlugin, type EditorView } from "@codemirror/view";
import { activeFormatsOf } from "./formatCommands";
import { EMPTY_ACTIVE_FORMATS, sameActiveFormats, type ActiveFormats } from "./formatSpecs";

const AFTER_TYPING_MS = 120;

export function activeFormatsReporter(receiver: () => ((formats: ActiveFormats) => void) | null) {
  return ViewPlugin.define((view) => {
    let last: ActiveFormats | null = null;
    const send = (v: EditorView) => {
      const report = receiver();
      if (!report) return;
      // Until the parse reaches the selection the formats would be read from a tree that stops short
      // of it; the parse's next step reports them.
      if (!v.state.readOnly && syntaxTree(v.state).length < Math.min(v.state.doc.length, v.state.selection.main.to + 1)) return;
      const next = !v.state.readOnly ? activeFormatsOf(v.state) : EMPTY_ACTIVE_FORMATS;
      if (last && sameActiveFormats(last, next)) return;
      last = next;
      report(next);
    };
    send(view);
    let timer: ReturnType<typeof setTimeout> | null = null;
    const cancel = () => {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    };
    return {
      update(u) {
        if (u.docChanged || (!u.selectionSet && syntaxTree(u.state) !== syntaxTree(u.startState))) {
          cancel();
          timer = setTimeout(() => {
            timer = null;
            send(u.view);
          }, AFTER_TYPING_MS);
        } else if (u.selectionSet) {
          cancel();
          send(u.view);
        }
      },
      destroy: cancel,
    };
  });
}
