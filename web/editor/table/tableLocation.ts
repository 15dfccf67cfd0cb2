// Where a drawn table sits in the note: its text as the parser takes it, the
// position of its page element, and the mark on cell edits. The widget and the
// cells in it both find their table through these.
import { syntaxTree } from "@codemirror/language";
import { Annotation, type EditorState } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";

/** Carried by every transaction that writes a cell back: the table keeps its page element. */
export const cellEditAnnotation = Annotation.define<true>();

/**
 * The table that starts on the line at `pos`, as far as the Markdown parser
 * takes it: like the exports, it runs on to a blank line or another block, so
 * text typed right below a table is one of its rows. Before the parser has
 * reached it, the line and every following line with "|".
 */
export function readTableAt(state: EditorState, pos: number): { from: number; to: number; text: string } {
  const doc = state.doc;
  const first = doc.lineAt(pos);
  let to: number | null = null;
  for (let n: SyntaxNode | null = syntaxTree(state).resolveInner(first.to, -1); n; n = n.parent) {
    if (n.name !== "Table") continue;
    if (doc.lineAt(n.from).from === first.from) to = doc.lineAt(n.to).to;
    break;
  }
  if (to === null) {
    let last = first;
    while (last.number < doc.lines) {
      const next = doc.line(last.number + 1);
      if (!next.text.includes("|")) break;
      last = next;
    }
    to = last.to;
  }
  return { from: first.from, to, text: doc.sliceString(first.from, to) };
}

/** The document position of the table drawn in `block`, or null once it left the page. */
export function tableStart(view: EditorView, block: HTMLElement): number | null {
  if (!block.isConnected) return null;
  try {
    return view.posAtDOM(block);
  } catch {
    return null;
  }
}
