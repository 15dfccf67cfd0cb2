// Pipe tables of a note as block widgets. The set is kept up to date piece by
// piece: a change rescans only the lines around it, a parse that reaches
// further scans only what it newly covers, and a cell's own edit just maps
// the widgets, so typing anywhere costs the same however long the note is.
import { language, syntaxTree } from "@codemirror/language";
import { type EditorState, type Extension, Facet, type Range, StateField, type Text, type Transaction } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView } from "@codemirror/view";
import type { Tree } from "@lezer/common";
import { isFenceLine } from "../lists/listLabels";
import { parseTable } from "./tableModel";
import { cellEditAnnotation, readTableAt } from "./tableLocation";
import { TableWidget } from "./tableWidget";
import { lineHeightSource } from "../preview/widgetHeights";

export interface TableRange {
  from: number;
  to: number;
  text: string;
}

/** Containers a table may sit in; every other block is passed over without entering it. */
const CONTAINERS = new Set(["Document", "Blockquote", "BulletList", "OrderedList", "ListItem"]);

/** The tables that start between from and to, in document order. */
export function findTables(state: EditorState, from = 0, to = state.doc.length): TableRange[] {
  const tree = syntaxTree(state);
  const out: TableRange[] = [];
  tree.iterate({
    from,
    to,
    enter(node) {
      if (node.name === "Table") {
        const line = state.doc.lineAt(node.from);
        if (line.from >= from && line.from <= to && !out.some((t) => t.from === line.from)) {
          const t = readTableAt(state, line.from);
          if (parseTable(t.text) && !typedIn(state, t)) out.push(t);
        }
        return false;
      }
      return CONTAINERS.has(node.name);
    },
  });
  return out;
}

/**
 * Where the user last typed the note's own text by hand, for as long as the
 * caret stays in that block (no blank line between the two). A table being
 * typed there stays text, so the keystrokes land where the caret shows; every
 * other table is drawn, also one the caret merely sits in, as when a note
 * opens with a table on its first line.
 */
const typedAt = StateField.define<number | null>({
  create: () => null,
  update(at, tr) {
    const head = tr.state.selection.main.head;
    if (tr.docChanged && !tr.annotation(cellEditAnnotation) && (tr.isUserEvent("input") || tr.isUserEvent("delete")))
      return head;
    if (at === null) return null;
    const mapped = tr.changes.mapPos(at);
    return sameBlock(tr.state.doc, mapped, head) ? mapped : null;
  },
});

/** Lines this far apart are taken as different blocks without looking. */
const BLOCK_LOOK_LIMIT = 2000;

function sameBlock(doc: Text, a: number, b: number): boolean {
  const from = doc.lineAt(Math.min(a, b)).number;
  const to = doc.lineAt(Math.max(a, b)).number;
  if (to - from > BLOCK_LOOK_LIMIT) return false;
  for (let l = from; l <= to; l++) if (doc.line(l).text.trim() === "") return from === to;
  return true;
}

function typedIn(state: EditorState, t: { from: number; to: number }): boolean {
  if (state.readOnly) return false;
  const at = state.field(typedAt, false);
  const head = state.selection.main.head;
  return at != null && at >= t.from && at <= t.to && head >= t.from && head <= t.to;
}

function hasTableAt(tree: Tree, state: EditorState, lineFrom: number): boolean {
  const line = state.doc.lineAt(lineFrom);
  for (let n: ReturnType<Tree["resolveInner"]> | null = tree.resolveInner(line.to, -1); n; n = n.parent) {
    if (n.name === "Table") return state.doc.lineAt(n.from).from === line.from;
  }
  return false;
}

/**
 * Drops the tables the parser no longer sees (now inside code or an HTML block, say). A new parse of
 * the same grammar differs from the old one only from the first edit on, until it falls back in step
 * with the old one: the first table past the edits that is still one ends the search, so a keystroke
 * looks at the tables next to it, not at every table of the note. A new grammar may differ anywhere.
 */
function dropLostTables(deco: DecorationSet, tr: Transaction, tree: Tree): DecorationSet {
  const state = tr.state;
  const sameGrammar = tr.startState.facet(language) === state.facet(language);
  let from = sameGrammar ? state.doc.length : 0;
  let to = -1;
  if (!sameGrammar) to = state.doc.length;
  else if (!tr.docChanged) from = 0;
  tr.changes.iterChangedRanges((_fA, _tA, fromB, toB) => {
    from = Math.min(from, fromB);
    to = Math.max(to, toB);
  });
  const lost = new Set<number>();
  for (const it = deco.iter(from); it.value && it.from < tree.length; it.next()) {
    if (!hasTableAt(tree, state, it.from)) lost.add(it.from);
    else if (it.from > to) break;
  }
  return lost.size === 0 ? deco : deco.update({ filter: (f) => !lost.has(f) });
}

/** Widens from..to to whole lines and to the runs of lines with "|" around them. */
function widen(state: EditorState, from: number, to: number): { from: number; to: number } {
  const doc = state.doc;
  let first = doc.lineAt(from).number;
  let last = doc.lineAt(to).number;
  while (first > 1 && doc.line(first - 1).text.includes("|")) first--;
  if (first > 1) first--;
  while (last < doc.lines && doc.line(last + 1).text.includes("|")) last++;
  // A table runs on over lines without "|" down to its blank line: take in any table the lines touch.
  syntaxTree(state).iterate({
    from: doc.line(first).from,
    to: doc.line(last).to,
    enter(node) {
      if (node.name === "Table") {
        first = Math.min(first, doc.lineAt(node.from).number);
        last = Math.max(last, doc.lineAt(node.to).number);
        return false;
      }
      return CONTAINERS.has(node.name);
    },
  });
  return { from: doc.line(first).from, to: doc.line(last).to };
}

function decorate(state: EditorState, t: TableRange, documentPath: () => string | null): Range<Decoration> {
  const widget = new TableWidget(t.text, t.from, !state.readOnly, documentPath);
  // A cell at the row's very end writes up to the table's last character: keep such text inside.
  return Decoration.replace({ widget, block: true, inclusiveEnd: true }).range(t.from, t.to);
}

function update(deco: DecorationSet, tr: Transaction, documentPath: () => string | null): DecorationSet {
  if (tr.annotation(cellEditAnnotation)) {
    const mapped = deco.map(tr.changes);
    for (const it = mapped.iter(); it.value; it.next()) {
      (it.value.spec.widget as TableWidget).resync(tr.state.sliceDoc(it.from, it.to), it.from);
    }
    return mapped;
  }
  const oldTree = syntaxTree(tr.startState);
  const tree = syntaxTree(tr.state);
  const state = tr.state;
  const heads = (s: EditorState) => s.selection.ranges.map((r) => r.head);
  const moved = tr.selection !== undefined && !tr.startState.selection.eq(state.selection);
  if (!tr.docChanged && tree === oldTree && !moved) return deco;
  let next = deco.map(tr.changes);
  const regions: { from: number; to: number }[] = [];
  if (moved) {
    for (const h of heads(tr.startState)) regions.push({ from: tr.changes.mapPos(h), to: tr.changes.mapPos(h) });
    for (const h of heads(state)) regions.push({ from: h, to: h });
  }
  let fenceTouched = false;
  const fences = (doc: EditorState["doc"], from: number, to: number) => {
    let n = 0;
    for (let l = doc.lineAt(from).number; l <= doc.lineAt(to).number; l++) if (isFenceLine(doc.line(l).text)) n++;
    return n;
  };
  tr.changes.iterChangedRanges((fromA, toA, fromB, toB) => {
    regions.push({ from: fromB, to: toB });
    if (fences(tr.startState.doc, fromA, toA) !== fences(state.doc, fromB, toB)) fenceTouched = true;
  });
  // A fence opened or closed changes what is code down to the end of the parse;
  // typing in a fence's info text does not.
  if (fenceTouched) {
    const from = Math.min(...regions.map((r) => r.from));
    regions.push({ from, to: Math.min(state.doc.length, Math.max(from, tree.length)) });
  }
  if (tree !== oldTree) {
    const reached = tr.changes.mapPos(Math.min(oldTree.length, tr.startState.doc.length));
    if (tree.length > reached) regions.push({ from: reached, to: Math.min(tree.length, state.doc.length) });
    next = dropLostTables(next, tr, tree);
  }
  for (const r of regions) {
    const w = widen(state, Math.min(r.from, state.doc.length), Math.min(r.to, state.doc.length));
    // A table found again unchanged keeps its widget object: the drawn element holds
    // that object, and a cell's edits update it in place.
    const kept = new Map<number, Decoration>();
    next.between(w.from, w.to, (from, _to, d) => void kept.set(from, d));
    next = next.update({
      filterFrom: w.from,
      filterTo: w.to,
      filter: (from, to) => to < w.from || from > w.to,
      add: findTables(state, w.from, w.to).map((t) => {
        const old = kept.get(t.from);
        return old && (old.spec.widget as TableWidget).text === t.text ? old.range(t.from, t.to) : decorate(state, t, documentPath);
      }),
      sort: true,
    });
  }
  return next;
}

export function tableField(hideMarks: boolean, documentPath: () => string | null): Extension {
  if (!hideMarks) return [];
  return [typedAt, lineHeightSource, StateField.define<DecorationSet>({
    create: (state) => Decoration.set(findTables(state, 0, Math.min(state.doc.length, syntaxTree(state).length)).map((t) => decorate(state, t, documentPath))),
    update: (deco, tr) => update(deco, tr, documentPath),
    provide: (f) => [EditorView.decorations.from(f), tableRangesFacet.from(f)],
  })];
}

const tableRangesFacet = Facet.define<DecorationSet>();

/** The table ranges between from and to, which the rest of the preview leaves undecorated. */
export function tableRangesIn(state: EditorState, from: number, to: number): { from: number; to: number }[] {
  const out: { from: number; to: number }[] = [];
  for (const set of state.facet(tableRangesFacet)) set.between(from, to, (a, b) => void out.push({ from: a, to: b }));
  return out;
}
