// Tab and Shift+Tab on ordered list items: the lines move one step and the
// moved items are numbered for their new depth.
import type { EditorState, StateCommand, TransactionSpec } from "@codemirror/state";
import { EditorSelection } from "@codemirror/state";

const ORDERED_ITEM = /^([ \t]*)(\d+)([.)])(?:[ \t]|$)/;
const BULLET_ITEM = /^[ \t]*[-*+](?:[ \t]|$)/;
const STEP = 4;

function indentColumns(text: string): number {
  let cols = 0;
  for (const ch of text) {
    if (ch === "\t") cols += 4;
    else if (ch === " ") cols += 1;
    else break;
  }
  return cols;
}

function leadingWhitespaceLength(text: string): number {
  const m = /^[ \t]*/.exec(text);
  return m ? m[0].length : 0;
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

/** The number an ordered item gets at `indent`, judged from the lines above it. */
function numberFor(lines: readonly string[], index: number, indent: number): number {
  for (let i = index - 1; i >= 0; i--) {
    const text = lines[i];
    if (isBlank(text)) continue;
    const cols = indentColumns(text);
    const ordered = ORDERED_ITEM.exec(text);
    if (ordered || BULLET_ITEM.test(text)) {
      if (cols === indent) return ordered ? Number(ordered[2]) + 1 : 1;
      if (cols < indent) return 1;
      continue;
    }
    if (cols > indent) continue;
    return 1;
  }
  return 1;
}

/**
 * Re-indents the selected lines by one step when any of them is an ordered list
 * item and renumbers moved items for their new depth. Returns null to decline,
 * so the caller falls back to the plain indent commands.
 */
export function indentOrderedList(state: EditorState, direction: 1 | -1): TransactionSpec | null {
  if (state.readOnly) return null;
  const main = state.selection.main;
  const doc = state.doc;
  const first = doc.lineAt(main.from).number;
  let last = doc.lineAt(main.to).number;
  if (!main.empty && last > first && doc.line(last).from === main.to) last -= 1;

  let anyOrdered = false;
  for (let n = first; n <= last; n++) {
    if (ORDERED_ITEM.test(doc.line(n).text)) {
      anyOrdered = true;
      break;
    }
  }
  if (!anyOrdered) return null;

  // Working copy of the lines above and within the selection, so renumbering sees
  // the items this same command has already moved.
  const lines: string[] = [];
  for (let n = 1; n <= last; n++) lines.push(doc.line(n).text);

  const changes: { from: number; to: number; insert: string }[] = [];
  const multi = last > first;
  for (let n = first; n <= last; n++) {
    const line = doc.line(n);
    const text = line.text;
    if (multi && isBlank(text)) continue;
    const oldIndent = indentColumns(text);
    const newIndent = direction > 0 ? oldIndent + STEP : Math.max(0, oldIndent - STEP);
    if (newIndent === oldIndent) continue;
    const wsLen = leadingWhitespaceLength(text);
    let rest = text.slice(wsLen);
    const ordered = ORDERED_ITEM.exec(text);
    if (ordered) {
      const num = numberFor(lines, n - 1, newIndent);
      if (String(num) !== ordered[2]) rest = String(num) + rest.slice(ordered[2].length);
    }
    const replaced = " ".repeat(newIndent) + rest;
    lines[n - 1] = replaced;
    changes.push({ from: line.from, to: line.to, insert: replaced });
  }
  if (changes.length === 0) return {};
  const changeSet = state.changes(changes);
  return {
    changes: changeSet,
    selection: EditorSelection.create([main.map(changeSet)]),
    userEvent: direction > 0 ? "input.indent" : "delete.dedent",
    scrollIntoView: true,
  };
}

export function listIndentCommand(direction: 1 | -1): StateCommand {
  return ({ state, dispatch }) => {
    const spec = indentOrderedList(state, direction);
    if (spec === null) return false;
    if (spec.changes) dispatch(state.update(spec));
    return true;
  };
}
