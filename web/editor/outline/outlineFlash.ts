// A short highlight on the line an outline jump lands on.
import { StateEffect, StateField } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView } from "@codemirror/view";

const setFlash = StateEffect.define<number | null>();
const flashMark = Decoration.line({ class: "cm-outline-flash" });

const flashField = StateField.define<DecorationSet>({
  create: () => Decoration.none,
  update(deco, tr) {
    let next = deco.map(tr.changes);
    for (const e of tr.effects) {
      if (e.is(setFlash)) next = e.value == null ? Decoration.none : Decoration.set([flashMark.range(e.value)]);
    }
    return next;
  },
  provide: (f) => EditorView.decorations.from(f),
});

export const outlineFlash = flashField;

const FLASH_MS = 900;

/** Briefly marks the line that starts at `lineFrom`, so a jump is easy to follow. */
export function flashLine(view: EditorView, lineFrom: number) {
  view.dispatch({ effects: setFlash.of(lineFrom) });
  setTimeout(() => {
    if (view.dom.isConnected) view.dispatch({ effects: setFlash.of(null) });
  }, FLASH_MS);
}
