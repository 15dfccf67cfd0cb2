// What the outline panel shows of a heading list: the rows at the chosen depth
// with folding, the row of the reading position, and the keys that remember
// folded headings while the text around them changes.
import type { OutlineHeading } from "./outlineHeadings";

export const OUTLINE_MIN_WIDTH = 200;
export const OUTLINE_DEFAULT_WIDTH = 290;
export const OUTLINE_DEFAULT_DEPTH = 3;

export function outlineShortcutLabel(userAgent: string): string {
  return /mac/i.test(userAgent) ? "⌘⇧I" : "Ctrl+Shift+I";
}

export const OUTLINE_SHORTCUT_LABEL = outlineShortcutLabel(typeof navigator === "undefined" ? "" : navigator.userAgent);

export function clampOutlineDepth(value: unknown): number {
  const n = Math.round(Number(value));
  return n >= 1 && n <= 6 ? n : OUTLINE_DEFAULT_DEPTH;
}

export function clampOutlineWidth(value: unknown): number {
  const n = Number(value);
  return Number.isFinite(n) ? Math.max(OUTLINE_MIN_WIDTH, n) : OUTLINE_DEFAULT_WIDTH;
}

/** Level, text and the count of earlier equal headings: "2Intro0", "2Intro1". */
export function headingKeys(headings: readonly Pick<OutlineHeading, "level" | "text">[]): string[] {
  const seen = new Map<string, number>();
  return headings.map((h) => {
    const base = `${h.level}${h.text}`;
    const n = seen.get(base) ?? 0;
    seen.set(base, n + 1);
    return base + n;
  });
}

export interface OutlineRow {
  index: number;
  level: number;
  text: string;
  indent: number;
  hasChildren: boolean;
  collapsed: boolean;
  parent: number;
}

export interface OutlineRows {
  rows: OutlineRow[];
  foldedAway: number;
  tooDeep: number;
}

export function buildOutlineRows(
  headings: readonly Pick<OutlineHeading, "level" | "text">[],
  depth: number,
  folded: ReadonlySet<number>,
): OutlineRows {
  const kept: number[] = [];
  headings.forEach((h, i) => {
    if (h.level <= depth) kept.push(i);
  });
  const tooDeep = headings.length - kept.length;
  if (kept.length === 0) return { rows: [], foldedAway: 0, tooDeep };
  const base = Math.min(...kept.map((i) => headings[i].level));
  const rows: OutlineRow[] = [];
  let foldedAway = 0;
  const stack: number[] = [];
  kept.forEach((index, k) => {
    const h = headings[index];
    while (stack.length > 0 && headings[stack[stack.length - 1]].level >= h.level) stack.pop();
    if (stack.some((a) => folded.has(a))) {
      foldedAway++;
    } else {
      const next = kept[k + 1];
      const hasChildren = next !== undefined && headings[next].level > h.level;
      rows.push({
        index,
        level: h.level,
        text: h.text,
        indent: h.level - base,
        hasChildren,
        collapsed: hasChildren && folded.has(index),
        parent: stack.length > 0 ? stack[stack.length - 1] : -1,
      });
    }
    stack.push(index);
  });
  return { rows, foldedAway, tooDeep };
}

/** The row to mark: the reading heading's, or that of its nearest shown ancestor. */
export function currentOutlineRow(
  headings: readonly Pick<OutlineHeading, "level">[],
  rows: readonly OutlineRow[],
  reading: number,
): number | null {
  if (reading < 0 || reading >= headings.length) return null;
  const shown = new Set(rows.map((r) => r.index));
  if (shown.has(reading)) return reading;
  let level = headings[reading].level;
  for (let i = reading - 1; i >= 0; i--) {
    if (headings[i].level < level) {
      if (shown.has(i)) return i;
      level = headings[i].level;
    }
  }
  return null;
}

/** The last heading that starts at or before the reading position, or -1. */
export function readingHeadingAt(headings: readonly Pick<OutlineHeading, "from">[], pos: number): number {
  let found = -1;
  headings.forEach((h, i) => {
    if ((h.from ?? 0) <= pos) found = i;
  });
  return found;
}

/** The indexes of the headings whose keys are folded. */
export function foldedIndexes(keys: readonly string[], folded: ReadonlySet<string>): Set<number> {
  const out = new Set<number>();
  keys.forEach((k, i) => {
    if (folded.has(k)) out.add(i);
  });
  return out;
}
