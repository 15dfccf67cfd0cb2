// Closing a fenced block after indented code. The code's language keeps the
// indentation of the line above, so a closing fence typed on the next line sat
// four columns in and read as code: everything after it became part of the
// block. A fence typed inside a block moves to the opening fence's indentation,
// and Enter on a line that holds only that indentation keeps it.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type StateCommand, type Text } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";

type Fence = { indent: string; char: string; length: number };

const FENCE = /^([ \t]*)(`{3,}|~{3,})/;

/** The open fenced block whose body holds `pos` (not its opening or closing line), with the opening fence. */
export function fenceAround(state: EditorState, pos: number): Fence | null {
  const doc = state.doc;
  const line = doc.lineAt(pos);
  // The parse may lag behind the last keys on a busy machine; the lines up to here are needed.
  const tree = ensureSyntaxTree(state, line.to, 100) ?? syntaxTree(state);
  const blockAt = (at: number) => {
    let node: SyntaxNode | null = tree.resolveInner(at, 1);
    while (node && node.name !== "FencedCode") node = node.parent;
    return node;
  };
  let node = blockAt(line.from);
  let closedAbove = false;
  // Blank lines at the end of an unclosed block are left out of it by the parser.
  if (!node && line.text.trim() === "") {
    let above = line.number - 1;
    while (above >= 1 && doc.line(above).text.trim() === "") above--;
    node = above >= 1 ? blockAt(doc.line(above).from) : null;
    closedAbove = true;
  }
  if (!node) return null;
  const open = doc.lineAt(node.from);
  if (open.number >= line.number) return null;
  const last = node.lastChild;
  const closing = last && last.name === "CodeMark" && last.from > open.to ? doc.lineAt(last.from).number : null;
  if (closing !== null && (closing === line.number || closedAbove)) return null;
  const m = FENCE.exec(open.text);
  if (!m) return null;
  return { indent: m[1], char: m[2][0], length: m[2].length };
}

/** Enter at the end of a line that holds only the opening fence's indentation starts the next line there too. */
export const enterAtFenceIndent: StateCommand = ({ state, dispatch }) => {
  const sel = state.selection;
  if (sel.ranges.length !== 1 || !sel.main.empty || state.readOnly) return false;
  const head = sel.main.head;
  const line = state.doc.lineAt(head);
  if (head !== line.to) return false;
  const fence = fenceAround(state, head);
  if (!fence || line.text !== fence.indent) return false;
  const insert = state.lineBreak + fence.indent;
  dispatch(
    state.update({
      changes: { from: head, insert },
      selection: EditorSelection.cursor(head + insert.length),
      scrollIntoView: true,
      userEvent: "input",
    }),
  );
  return true;
};

const CLOSING_FENCE = /^([ \t]*)(`{3,}|~{3,})[ \t]*$/;

function closingFenceLine(doc: Text, pos: number, fence: Fence): { from: number; indentTo: number } | null {
  const line = doc.lineAt(pos);
  const m = CLOSING_FENCE.exec(line.text);
  if (!m || m[2][0] !== fence.char || m[2].length < fence.length || m[1] === fence.indent) return null;
  return { from: line.from, indentTo: line.from + m[1].length };
}

/** A closing fence typed inside a block is moved to the opening fence's indentation. */
export const fenceToOpeningIndent = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || !tr.isUserEvent("input.type")) return tr;
  const state = tr.state;
  const sel = state.selection;
  if (sel.ranges.length !== 1 || !sel.main.empty) return tr;
  // Only a line that reads as a fence can close one: any other key is let through
  // without parsing the note up to the caret.
  if (!CLOSING_FENCE.test(state.doc.lineAt(sel.main.head).text)) return tr;
  const fence = fenceAround(state, sel.main.head);
  if (!fence) return tr;
  const line = closingFenceLine(state.doc, sel.main.head, fence);
  if (!line) return tr;
  return [tr, { changes: { from: line.from, to: line.indentTo, insert: fence.indent }, sequential: true }];
});
