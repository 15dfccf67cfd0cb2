// The Markdown formatting commands, as functions from the editor state to a
// transaction, so every command is one undo step and tests need no view.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { type ChangeSet, EditorSelection, type EditorState, type Line, type TransactionSpec } from "@codemirror/state";
import type { EditorView } from "@codemirror/view";
import type { SyntaxNode, Tree } from "@lezer/common";
import {
  FORMAT_SPECS,
  INLINE_FORMATS,
  isInlineFormat,
  italicMark,
  marksAroundSelection,
  type ActiveFormats,
  type InlineFormat,
  type ListKind,
  type Range,
} from "./formatSpecs";
import { fixListNumbering } from "../lists/listNumbering";
import { wordAt } from "./wordAt";

const CODE_NODES = ["InlineCode", "FencedCode", "CodeBlock"];
const TABLE_TEMPLATE = ["| Column | Value |", "| --- | --- |", "| Name | Example |"].join("\n");
const PARSE_BUDGET_MS = 200;

function treeFor(state: EditorState, upTo: number): Tree {
  return ensureSyntaxTree(state, Math.min(state.doc.length, upTo + 1), PARSE_BUDGET_MS) ?? syntaxTree(state);
}

/** Every node named `name` around `pos`, looked up on both sides and then outward. */
function nodesAround(tree: Tree, pos: number, name: string): SyntaxNode[] {
  const out: SyntaxNode[] = [];
  for (const side of [-1, 1] as const) {
    for (let n: SyntaxNode | null = tree.resolveInner(pos, side); n; n = n.parent) if (n.name === name) out.push(n);
  }
  return out;
}

function insideCodeOtherThan(tree: Tree, from: number, to: number, own: string | null): boolean {
  for (const side of [-1, 1] as const) {
    for (let n: SyntaxNode | null = tree.resolveInner(from, side); n; n = n.parent) {
      if (n.name !== own && CODE_NODES.includes(n.name) && n.from < from && n.to > to) return true;
    }
  }
  return false;
}

/** The two marks of `format` that enclose or border the main selection, if any. */
export function findFormatMarks(
  state: EditorState,
  format: InlineFormat,
  tree: Tree = treeFor(state, state.selection.main.to),
): [Range, Range] | null {
  const spec = FORMAT_SPECS[format];
  const { from, to, empty } = state.selection.main;
  const contains = (n: SyntaxNode) => (empty ? n.from < from && n.to > to : n.from <= from && n.to >= to);
  let best: SyntaxNode | null = null;
  for (const n of [...nodesAround(tree, from, spec.node), ...nodesAround(tree, to, spec.node)]) {
    if (contains(n) && (!best || n.to - n.from < best.to - best.from)) best = n;
  }
  if (best) {
    const first = best.firstChild;
    const last = best.lastChild;
    if (first && last && first.name === spec.mark && last.name === spec.mark && first.from !== last.from) {
      return [
        { from: first.from, to: first.to },
        { from: last.from, to: last.to },
      ];
    }
  }
  const line = state.doc.lineAt(from);
  if (to > line.to || insideCodeOtherThan(tree, from, to, format === "inlineCode" ? "InlineCode" : null)) return null;
  const marks = marksAroundSelection(line.text, from - line.from, to - line.from, spec.recognised);
  return marks && [
    { from: marks[0].from + line.from, to: marks[0].to + line.from },
    { from: marks[1].from + line.from, to: marks[1].to + line.from },
  ];
}

export function toggleInlineFormat(state: EditorState, format: InlineFormat): TransactionSpec | null {
  const marks = findFormatMarks(state, format);
  if (marks) return { changes: marks.map((m) => ({ from: m.from, to: m.to })) };
  const { from, to, empty } = state.selection.main;
  if (empty) {
    const line = state.doc.lineAt(from);
    const word = wordAt(line.text, from - line.from);
    if (!word) return null;
    if (insideCodeOtherThan(treeFor(state, to), from, to, null)) return null;
    const mark = italicMark(format, line.text[word.from - 1] ?? "", line.text[word.to] ?? "");
    return {
      changes: [
        { from: line.from + word.from, insert: mark },
        { from: line.from + word.to, insert: mark },
      ],
      selection: EditorSelection.cursor(from + mark.length),
    };
  }
  const mark = italicMark(format, state.sliceDoc(from - 1, from), state.sliceDoc(to, to + 1));
  return {
    changes: { from, to, insert: mark + state.sliceDoc(from, to) + mark },
    selection: EditorSelection.range(from + mark.length, to + mark.length),
  };
}

/** The lines a block command acts on; a selection ending at a line start leaves that line out. */
export function selectedLines(state: EditorState): Line[] {
  const { from, to, empty } = state.selection.main;
  const first = state.doc.lineAt(from).number;
  let last = state.doc.lineAt(to).number;
  if (!empty && last > first && state.doc.line(last).from === to) last--;
  const lines: Line[] = [];
  for (let n = first; n <= last; n++) lines.push(state.doc.line(n));
  return lines.length > 1 ? lines.filter((l) => l.text.trim() !== "") : lines;
}

const QUOTE_PREFIX = /^(?:[ \t]*>)*[ \t]*/;
const QUOTED = /^[ \t]*> ?/;
const LIST_MARKERS: [ListKind, RegExp][] = [
  ["taskList", /^[-*+] \[[ xX]\] /],
  ["bulletList", /^[-*+] /],
  ["numberedList", /^\d+[.)] /],
];
const LIST_INSERT: Record<ListKind, string> = { bulletList: "- ", numberedList: "1. ", taskList: "- [ ] " };

/** The list kind of a line and the marker that says so, after any quote prefix. */
export function lineListKind(text: string): { kind: ListKind; at: number; marker: string } | null {
  const at = QUOTE_PREFIX.exec(text)![0].length;
  const rest = text.slice(at);
  for (const [kind, re] of LIST_MARKERS) {
    const m = re.exec(rest);
    if (m) return { kind, at, marker: m[0] };
  }
  return null;
}

export function toggleBlockFormat(state: EditorState, kind: ListKind | "blockquote"): TransactionSpec | null {
  const lines = selectedLines(state);
  if (lines.length === 0) return null;
  const changes: { from: number; to?: number; insert?: string }[] = [];
  if (kind === "blockquote") {
    if (lines.every((l) => QUOTED.test(l.text))) {
      for (const l of lines) {
        const lead = /^[ \t]*/.exec(l.text)![0].length;
        const len = QUOTED.exec(l.text)![0].length - lead;
        changes.push({ from: l.from + lead, to: l.from + lead + len });
      }
    } else {
      for (const l of lines) changes.push({ from: l.from, insert: "> " });
    }
  } else {
    const want = LIST_INSERT[kind];
    const kinds = lines.map((l) => lineListKind(l.text));
    if (kinds.every((k) => k?.kind === kind)) {
      lines.forEach((l, i) => {
        const k = kinds[i]!;
        changes.push({ from: l.from + k.at, to: l.from + k.at + k.marker.length });
      });
    } else {
      lines.forEach((l, i) => {
        const k = kinds[i];
        if (k?.marker === want) return;
        const at = k ? k.at : QUOTE_PREFIX.exec(l.text)![0].length;
        changes.push({ from: l.from + at, to: l.from + at + (k ? k.marker.length : 0), insert: want });
      });
    }
  }
  const set = state.changes(changes);
  return { changes: set, selection: EditorSelection.create([state.selection.main.map(set, 1)]) };
}

export function setLinePrefix(state: EditorState, prefix: string): TransactionSpec {
  const head = state.selection.main.head;
  const line = state.doc.lineAt(state.selection.main.from);
  const old = /^#{1,6}\s+/.exec(line.text)?.[0] ?? "";
  const newLength = line.text.length - old.length + prefix.length;
  const inLine = head >= line.from && head <= line.to ? head - line.from : line.text.length;
  const caret = Math.max(0, Math.min(newLength, inLine + prefix.length - old.length));
  return {
    changes: { from: line.from, to: line.from + old.length, insert: prefix },
    selection: EditorSelection.cursor(line.from + caret),
  };
}

export function wrapBlock(state: EditorState, opening: string, closing: string): TransactionSpec {
  const { from, to } = state.selection.main;
  const open = (state.doc.lineAt(from).from === from ? "" : "\n") + opening;
  const close = closing + (state.doc.lineAt(to).to === to ? "" : "\n");
  const text = state.sliceDoc(from, to);
  return {
    changes: { from, to, insert: open + text + close },
    selection: EditorSelection.range(from + open.length, from + open.length + text.length),
  };
}

export function insertAtSelection(state: EditorState, text: string): TransactionSpec {
  const { from, to } = state.selection.main;
  return { changes: { from, to, insert: text }, selection: EditorSelection.cursor(from + text.length) };
}

export function insertLinkOrImage(state: EditorState, image: boolean): TransactionSpec {
  let { from, to } = state.selection.main;
  if (from === to) {
    const line = state.doc.lineAt(from);
    const word = wordAt(line.text, from - line.from);
    if (word) {
      from = line.from + word.from;
      to = line.from + word.to;
    }
  }
  const text = state.sliceDoc(from, to);
  const lead = image ? "![" : "[";
  const caret = text || image ? from + lead.length + text.length + 2 : from + lead.length;
  return { changes: { from, to, insert: `${lead}${text}]()` }, selection: EditorSelection.cursor(caret) };
}

/** The transaction of a format command, or null when it changes nothing. */
export function formatTransaction(state: EditorState, format: string): TransactionSpec | null {
  if (isInlineFormat(format)) return toggleInlineFormat(state, format);
  const heading = /^heading([1-6])$/.exec(format);
  if (heading) return setLinePrefix(state, "#".repeat(Number(heading[1])) + " ");
  switch (format) {
    case "paragraph":
      return setLinePrefix(state, "");
    case "bulletList":
    case "numberedList":
    case "taskList":
    case "blockquote":
      return toggleBlockFormat(state, format);
    case "codeBlock":
      return wrapBlock(state, "```\n", "\n```");
    case "table":
      return insertAtSelection(state, TABLE_TEMPLATE);
    case "link":
      return insertLinkOrImage(state, false);
    case "image":
      return insertLinkOrImage(state, true);
    case "horizontalRule":
      return insertAtSelection(state, "\n---\n");
    case "fixNumbering": {
      const changes = fixListNumbering(state);
      return changes ? { changes } : null;
    }
    default:
      return null;
  }
}

/** Runs a format command on the main selection; the editor keeps the focus. Gives the number of lines it changed. */
export function applyFormat(view: EditorView, format: string): number {
  const spec = formatTransaction(view.state, format);
  let changed = 0;
  if (spec) {
    const tr = view.state.update(spec, { scrollIntoView: true, userEvent: "input.format" });
    changed = changedLines(tr.changes, tr.state);
    view.dispatch(tr);
  }
  view.focus();
  return changed;
}

/** How many lines of the new text a change touches. */
export function changedLines(changes: ChangeSet, state: EditorState): number {
  const lines = new Set<number>();
  changes.iterChangedRanges((_fa, _ta, from, to) => {
    for (let l = state.doc.lineAt(from).number; l <= state.doc.lineAt(to).number; l++) lines.add(l);
  });
  return lines.size;
}

/** A key binding's command: declines in a read-only editor so the key goes on. */
export function formatKeyCommand(format: string) {
  return (view: EditorView): boolean => {
    if (view.state.readOnly) return false;
    applyFormat(view, format);
    return true;
  };
}

/**
 * The formats active at the selection, read from the tree as far as the editor has parsed it: the
 * pressed buttons never wait for a parse up to the caret, which on a long note costs far more than a
 * keystroke (the reporter reads them again once the parse has moved on).
 */
export function activeFormatsOf(state: EditorState): ActiveFormats {
  const formats = new Set<string>();
  const tree = syntaxTree(state);
  for (const f of INLINE_FORMATS) if (findFormatMarks(state, f, tree)) formats.add(f);
  const lines = selectedLines(state);
  if (lines.length > 0) {
    const kinds = lines.map((l) => lineListKind(l.text)?.kind);
    if (kinds[0] && kinds.every((k) => k === kinds[0])) formats.add(kinds[0]);
    if (lines.every((l) => QUOTED.test(l.text))) formats.add("blockquote");
  }
  const first = state.doc.lineAt(state.selection.main.from).text;
  const heading = /^(#{1,6})\s/.exec(first);
  return { formats, heading: heading ? heading[1].length : 0 };
}
