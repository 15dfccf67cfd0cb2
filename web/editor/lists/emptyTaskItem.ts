// Enter on an empty task item. An empty bullet steps out one level (or ends the
// list at the top); the Markdown keymap's own handling treats the checkbox as
// text, so a nested empty task kept its item and left a line of blanks behind.
import { syntaxTree } from "@codemirror/language";
import { EditorSelection, type StateCommand } from "@codemirror/state";

const EMPTY_TASK = /^([ \t]*)(?:[-*+]|\d+[.)])[ \t]+\[[ xX]\][ \t]*$/;
const ITEM = /^([ \t]*)([-*+]|(\d+)([.)]))(?:([ \t]+\[[ xX]\])(?=[ \t]|$))?(?:[ \t]|$)/;

function columns(indent: string): number {
  let cols = 0;
  for (const ch of indent) cols += ch === "\t" ? 4 - (cols % 4) : 1;
  return cols;
}

/** The marker a new item of the list at `line` starts with: same indent and kind, a fresh checkbox. */
function siblingMarker(text: string): string | null {
  const m = ITEM.exec(text);
  if (!m) return null;
  const [, indent, bullet, number, delimiter, task] = m;
  const marker = number !== undefined ? `${Number(number) + 1}${delimiter}` : bullet;
  return `${indent}${marker} ${task ? "[ ] " : ""}`;
}

/** The text an empty task item at `index` becomes: the parent list's marker, or nothing at the top level. */
export function emptyTaskReplacement(lines: readonly string[], index: number): string | null {
  const own = EMPTY_TASK.exec(lines[index]);
  if (!own) return null;
  const depth = columns(own[1]);
  if (depth === 0) return "";
  for (let i = index - 1; i >= 0; i--) {
    const text = lines[i];
    if (text.trim() === "") continue;
    const indent = columns(/^[ \t]*/.exec(text)?.[0] ?? "");
    if (indent >= depth) continue;
    return siblingMarker(text) ?? "";
  }
  return "";
}

export const endEmptyTaskItem: StateCommand = ({ state, dispatch }) => {
  const sel = state.selection;
  if (sel.ranges.length !== 1 || !sel.main.empty || state.readOnly) return false;
  const line = state.doc.lineAt(sel.main.head);
  if (line.text.slice(sel.main.head - line.from).trim() !== "") return false;
  for (let n: { name: string; parent: unknown } | null = syntaxTree(state).resolveInner(line.from, 1); n; n = n.parent as typeof n)
    if (n.name === "FencedCode" || n.name === "CodeBlock") return false;
  const lines: string[] = [];
  const first = Math.max(1, line.number - 200);
  for (let n = first; n <= line.number; n++) lines.push(state.doc.line(n).text);
  const insert = emptyTaskReplacement(lines, lines.length - 1);
  if (insert === null) return false;
  dispatch(
    state.update({
      changes: { from: line.from, to: line.to, insert },
      selection: EditorSelection.cursor(line.from + insert.length),
      scrollIntoView: true,
      userEvent: "input",
    }),
  );
  return true;
};
