// Where a paste began, kept right while its asynchronous work runs: the range
// is mapped through every edit made meanwhile, so the text lands where the
// paste started even when the user typed above it.
import { StateEffect, StateField, type ChangeDesc } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";

type Anchor = { id: number; from: number; to: number };

const addAnchor = StateEffect.define<Anchor>();
const dropAnchor = StateEffect.define<number>();

function mapAnchor(a: Anchor, changes: ChangeDesc): Anchor {
  const from = changes.mapPos(a.from, 1);
  return { id: a.id, from, to: Math.max(from, changes.mapPos(a.to, -1)) };
}

export const pasteAnchors = StateField.define<readonly Anchor[]>({
  create: () => [],
  update(value, tr) {
    let out = tr.docChanged ? value.map((a) => mapAnchor(a, tr.changes)) : value;
    for (const e of tr.effects) {
      if (e.is(addAnchor)) out = [...out, e.value];
      else if (e.is(dropAnchor)) out = out.filter((a) => a.id !== e.value);
    }
    return out;
  },
});

let nextId = 1;

/**
 * Marks the main selection as the place of a paste. `place` gives its range
 * now, clamped to the document, and `release` forgets it.
 */
export function anchorSelection(view: EditorView): { place(): { from: number; to: number }; release(): void } {
  const { from, to } = view.state.selection.main;
  const id = nextId++;
  const tracked = view.state.field(pasteAnchors, false) !== undefined;
  if (tracked) view.dispatch({ effects: addAnchor.of({ id, from, to }) });
  return {
    place() {
      const len = view.state.doc.length;
      const a = tracked ? view.state.field(pasteAnchors, false)?.find((x) => x.id === id) : undefined;
      const f = Math.min(a?.from ?? from, len);
      return { from: f, to: Math.max(f, Math.min(a?.to ?? to, len)) };
    },
    release() {
      // A view closed meanwhile has nothing left to forget.
      if (tracked && view.dom.isConnected) view.dispatch({ effects: dropAnchor.of(id) });
    },
  };
}

/** Puts the text in the paste's place and the caret after it. */
export function insertAtAnchor(view: EditorView, place: { from: number; to: number }, text: string): void {
  view.dispatch({
    changes: { from: place.from, to: place.to, insert: text },
    selection: { anchor: place.from + text.length },
    userEvent: "input.paste",
    scrollIntoView: true,
  });
}
