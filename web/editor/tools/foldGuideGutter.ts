// The fold gutter of text documents: a box with "−" or "+" where a block can
// fold, and guide lines down the block to a tick at its end. Fold ranges are
// found from the top down to the end of the viewport, cached per view and
// recomputed at most every 200 ms while the user types or scrolls.
import { foldable, foldedRanges, foldEffect, syntaxTree, unfoldEffect } from "@codemirror/language";
import { StateEffect, type EditorState, type Text } from "@codemirror/state";
import { type BlockInfo, EditorView, gutter, GutterMarker, type ViewUpdate } from "@codemirror/view";

export type FoldGuideRole = "start-open" | "start-closed" | "body" | "end";

export interface FoldRange {
  from: number;
  to: number;
  startLine: number;
  endLine: number;
}

export class FoldGuideMarker extends GutterMarker {
  constructor(readonly role: FoldGuideRole) {
    super();
  }
  eq(other: GutterMarker): boolean {
    return other instanceof FoldGuideMarker && other.role === this.role;
  }
  toDOM(): Node {
    const cell = document.createElement("div");
    cell.className = "cmpp-cell";
    if (this.role === "start-open" || this.role === "start-closed") {
      const open = this.role === "start-open";
      cell.classList.add("cmpp-start", open ? "is-open" : "is-closed");
      const box = document.createElement("span");
      box.className = "cmpp-box";
      box.textContent = open ? "\u2212" : "+";
      cell.appendChild(box);
    } else cell.classList.add(this.role === "end" ? "cmpp-end" : "cmpp-body");
    return cell;
  }
}

const MARKERS: Record<FoldGuideRole, FoldGuideMarker> = {
  "start-open": new FoldGuideMarker("start-open"),
  "start-closed": new FoldGuideMarker("start-closed"),
  body: new FoldGuideMarker("body"),
  end: new FoldGuideMarker("end"),
};

/** The fold ranges that start from the first line down to line `lastLine`. */
export function computeFoldRanges(state: EditorState, lastLine: number): FoldRange[] {
  const out: FoldRange[] = [];
  const doc = state.doc;
  for (let n = 1; n <= Math.min(lastLine, doc.lines); n++) {
    const line = doc.line(n);
    const range = foldable(state, line.from, line.to);
    if (!range || range.to <= range.from) continue;
    const endLine = doc.lineAt(range.to).number;
    if (endLine > n) out.push({ from: range.from, to: range.to, startLine: n, endLine });
  }
  return out;
}

/** The role of one line among the fold ranges, given whether a folded range starts in it. */
export function foldRoleOf(ranges: readonly FoldRange[], lineNumber: number, foldedHere: boolean): FoldGuideRole | null {
  let decider: FoldRange | null = null;
  for (const r of ranges) {
    if (r.startLine === lineNumber) return foldedHere ? "start-closed" : "start-open";
    if (r.startLine < lineNumber && r.endLine >= lineNumber && (!decider || r.startLine > decider.startLine)) decider = r;
  }
  if (!decider) return null;
  return decider.endLine === lineNumber ? "end" : "body";
}

interface FoldCache {
  doc: Text;
  treeLength: number;
  reached: number;
  ranges: FoldRange[];
  at: number;
  timer: ReturnType<typeof setTimeout> | null;
}

const REFRESH_MS = 200;
const refresh = StateEffect.define<null>();
const caches = new WeakMap<EditorView, FoldCache>();

function rangesFor(view: EditorView): FoldRange[] {
  const state = view.state;
  const treeLength = syntaxTree(state).length;
  const lastLine = state.doc.lineAt(view.viewport.to).number;
  const cache = caches.get(view);
  if (cache && cache.doc === state.doc && cache.treeLength === treeLength && cache.reached >= lastLine) return cache.ranges;
  const now = Date.now();
  if (cache && now - cache.at < REFRESH_MS) {
    if (cache.timer === null) {
      cache.timer = setTimeout(() => {
        cache.timer = null;
        cache.at = 0;
        if (view.dom.isConnected) view.dispatch({ effects: refresh.of(null) });
      }, REFRESH_MS);
    }
    return cache.ranges;
  }
  const ranges = computeFoldRanges(state, lastLine);
  caches.set(view, { doc: state.doc, treeLength, reached: lastLine, ranges, at: now, timer: cache?.timer ?? null });
  return ranges;
}

function foldedIn(state: EditorState, from: number, to: number): { from: number; to: number } | null {
  let found: { from: number; to: number } | null = null;
  foldedRanges(state).between(from, to, (a, b) => {
    if (!found && a >= from && a <= to) found = { from: a, to: b };
  });
  return found;
}

export const foldGuideGutter = [
  gutter({
    class: "cmpp-gutter",
    lineMarker(view, line: BlockInfo) {
      const state = view.state;
      const n = state.doc.lineAt(line.from).number;
      const role = foldRoleOf(rangesFor(view), n, foldedIn(state, line.from, line.to) !== null);
      return role ? MARKERS[role] : null;
    },
    lineMarkerChange: (u: ViewUpdate) =>
      u.docChanged ||
      u.viewportChanged ||
      syntaxTree(u.startState) !== syntaxTree(u.state) ||
      u.transactions.some((tr) => tr.effects.some((e) => e.is(refresh) || e.is(foldEffect) || e.is(unfoldEffect))),
    initialSpacer: () => MARKERS["start-open"],
    domEventHandlers: {
      mousedown(view, line: BlockInfo) {
        const folded = foldedIn(view.state, line.from, line.to);
        if (folded) {
          view.dispatch({ effects: unfoldEffect.of(folded) });
          return true;
        }
        const range = foldable(view.state, line.from, line.to);
        if (range && range.to > range.from) {
          view.dispatch({ effects: foldEffect.of(range) });
          return true;
        }
        return false;
      },
    },
  }),
  EditorView.baseTheme({
    ".cmpp-gutter": { "--fold-guide": "var(--border)" },
  }),
];
