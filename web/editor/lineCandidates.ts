// Positions a feature finds by reading lines (where a picture with wrapped alt
// text may start, the lines that open a diagram): read once over the whole
// note, then kept through each change by mapping the ones the change did not
// touch and reading only the changed lines again, so typing never reads the
// whole note.
import { MapMode, type Text, type Transaction } from "@codemirror/state";

/** What one line holds: positions (absolute) pushed onto out. */
export type LineReader = (text: string, lineFrom: number, out: number[]) => void;

/** Reads the lines from..to (whole lines) with read. */
export function readLines(doc: Text, read: LineReader, from = 0, to = doc.length): number[] {
  const out: number[] = [];
  for (let pos = doc.lineAt(from).from; pos <= to; ) {
    const line = doc.lineAt(pos);
    read(line.text, line.from, out);
    if (line.to >= doc.length) break;
    pos = line.to + 1;
  }
  return out;
}

/** The positions after a change: kept ones mapped, the changed lines read again. */
export function updateLinePositions(positions: readonly number[], tr: Transaction, read: LineReader): number[] {
  if (!tr.docChanged) return positions as number[];
  const doc = tr.state.doc;
  const changed: { from: number; to: number }[] = [];
  tr.changes.iterChangedRanges((_fa, _ta, fromB, toB) => {
    changed.push({ from: doc.lineAt(fromB).from, to: doc.lineAt(Math.min(toB, doc.length)).to });
  });
  const inChanged = (p: number) => changed.some((r) => p >= r.from && p <= r.to);
  const kept: number[] = [];
  for (const p of positions) {
    const mapped = tr.changes.mapPos(p, 1, MapMode.TrackDel);
    if (mapped !== null && !inChanged(mapped)) kept.push(mapped);
  }
  for (const r of changed) kept.push(...readLines(doc, read, r.from, r.to));
  return [...new Set(kept)].sort((a, b) => a - b);
}
