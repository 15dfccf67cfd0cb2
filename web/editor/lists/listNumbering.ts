// Repairs the numbers of ordered lists: a numbered line glued to a paragraph
// becomes a list of its own (or a nested list inside an item), then every
// list is numbered in order, nested lists from 1, top-level lists from their
// first number.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { ChangeSet, type ChangeSpec, type EditorState } from "@codemirror/state";
import type { SyntaxNode, Tree } from "@lezer/common";

const PARSE_BUDGET_MS = 5000;
const ORDERED_LINE = /^([ \t]*)(\d{1,9})[.)](?:[ \t]|$)/;
const OPAQUE = new Set(["FencedCode", "CodeBlock", "HTMLBlock", "Table"]);

function treeOf(state: EditorState): Tree {
  return ensureSyntaxTree(state, state.doc.length, PARSE_BUDGET_MS) ?? syntaxTree(state);
}

function columns(indent: string): number {
  let col = 0;
  for (const ch of indent) col = ch === "\t" ? col + 4 - (col % 4) : col + 1;
  return col;
}

function splitGluedItems(state: EditorState): ChangeSpec[] {
  const changes: ChangeSpec[] = [];
  treeOf(state).iterate({
    enter(node) {
      if (OPAQUE.has(node.name) || node.name === "Blockquote") return false;
      if (node.name !== "Paragraph") return;
      const parent = node.node.parent?.name;
      if (parent !== "Document" && parent !== "ListItem") return false;
      const first = state.doc.lineAt(node.from);
      const last = state.doc.lineAt(node.to);
      for (let n = first.number + 1; n <= last.number; n++) {
        const line = state.doc.line(n);
        const m = ORDERED_LINE.exec(line.text);
        if (!m) continue;
        const indent = columns(m[1]);
        if (parent === "Document") {
          if (indent <= 3) changes.push({ from: line.from, insert: "\n" });
        } else if (indent >= columns(first.text.slice(0, node.from - first.from)) && m[2] !== "1") {
          const at = line.from + m[1].length;
          changes.push({ from: at, to: at + m[2].length, insert: "1" });
        }
        break;
      }
      return false;
    },
  });
  return changes;
}

function renumber(state: EditorState): ChangeSpec[] {
  const changes: ChangeSpec[] = [];
  const visit = (list: SyntaxNode) => {
    const nested = list.parent?.name === "ListItem";
    let count: number | null = nested ? 1 : null;
    for (let item = list.firstChild; item; item = item.nextSibling) {
      if (item.name !== "ListItem") continue;
      const mark = item.firstChild;
      if (!mark || mark.name !== "ListMark") continue;
      const digits = /^(\d+)[.)]$/.exec(state.doc.sliceString(mark.from, mark.to))?.[1];
      if (digits === undefined) continue;
      count ??= Number(digits);
      if (digits !== String(count)) changes.push({ from: mark.from, to: mark.from + digits.length, insert: String(count) });
      count++;
    }
  };
  treeOf(state).iterate({
    enter(node) {
      if (OPAQUE.has(node.name)) return false;
      if (node.name === "OrderedList") visit(node.node);
    },
  });
  return changes;
}

/** The changes that repair the note's list numbers, or null when they are right. */
export function fixListNumbering(state: EditorState): ChangeSet | null {
  const split = state.changes(splitGluedItems(state));
  const after = split.empty ? state : state.update({ changes: split }).state;
  const numbers = after.changes(renumber(after));
  if (split.empty && numbers.empty) return null;
  return split.compose(numbers);
}
