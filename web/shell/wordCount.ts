// Word count of the status bar. Code blocks and embedded pictures are not
// prose; some scripts (Thai, Japanese, ...) have no spaces between words, so
// the platform's word segmenter for the default locale does the splitting
// where it exists.

import type { Text } from "@codemirror/state";

type WordSegmenter = { segment(text: string): Iterable<{ isWordLike?: boolean }> };

let segmenter: WordSegmenter | null | undefined;

function getSegmenter(): WordSegmenter | null {
  if (segmenter !== undefined) return segmenter;
  try {
    const Seg = (Intl as unknown as { Segmenter?: new (l: string | undefined, o: object) => WordSegmenter }).Segmenter;
    segmenter = Seg ? new Seg(undefined, { granularity: "word" }) : null;
  } catch {
    segmenter = null;
  }
  return segmenter;
}

/** Tests force the fallback with null, or reset with undefined. */
export function setWordSegmenterForTests(s: WordSegmenter | null | undefined): void {
  segmenter = s;
  knownPieces = new Map();
  runs = new WeakMap();
}

const FENCED_BLOCK = /```[\s\S]*?```/g;
const BASE64_DATA_URI = /data:[^\s)"',;]+(?:;[^\s)"',;]+)*;base64,[a-z0-9+/=]+/gi;

function proseOf(text: string): string {
  return text.replace(FENCED_BLOCK, " ").replace(BASE64_DATA_URI, " ");
}

/**
 * The prose cut into pieces of a few thousand characters, each ending after a
 * line break (or, in a very long line, after a space). No word spans either,
 * so the pieces' counts add up to the whole one's; and some engines' segmenters
 * take time growing with the square of the length they are given at once.
 */
const PIECE = 4096;
function* pieces(prose: string): Generator<string> {
  for (let start = 0; start < prose.length; ) {
    let end = prose.indexOf("\n", start + PIECE);
    if (end < 0 || end > start + 4 * PIECE) {
      const space = prose.indexOf(" ", start + PIECE);
      if (space >= 0 && (end < 0 || space < end)) end = space;
    }
    end = end < 0 ? prose.length : end + 1;
    yield prose.slice(start, end);
    start = end;
  }
}

function wordsIn(seg: WordSegmenter, piece: string): number {
  let n = 0;
  for (const s of seg.segment(piece)) if (s.isWordLike) n++;
  return n;
}

export function countWords(text: string): number {
  if (!text) return 0;
  return countProse(text.replace(FENCED_BLOCK, " "));
}

/** The count of a text whose fenced blocks are already taken out. */
function countProse(text: string): number {
  if (!text) return 0;
  const prose = text.replace(BASE64_DATA_URI, " ");
  const seg = getSegmenter();
  if (seg) {
    let n = 0;
    for (const piece of pieces(prose)) n += wordsIn(seg, piece);
    return n;
  }
  return prose.split(/\s+/).filter((p) => p.length > 0).length;
}

/**
 * The counts of the pieces of the last long text counted. A piece ends at the first line break past
 * its length, so after an edit the pieces come out as before except the one or two the edit is in:
 * counting again after a pause in the typing segments only those.
 */
let knownPieces = new Map<string, number>();

/** Texts up to this size are counted in one go; a longer one in slices. */
const SLICED_FROM = 100_000;
const SLICE_MS = 8;

/**
 * The same count as countWords, for a text that may be long: the pieces are
 * counted a few milliseconds at a time, each slice in a task of its own, so a
 * count of a large note never holds up the keys typed meanwhile. `done` gets
 * the count; the returned function abandons a count still running.
 */
export function countWordsInSlices(text: string, done: (count: number) => void): () => void {
  const seg = text.length >= SLICED_FROM ? getSegmenter() : null;
  if (!seg) {
    done(countWords(text));
    return () => undefined;
  }
  const rest = pieces(proseOf(text));
  const seen = new Map<string, number>();
  let count = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const slice = () => {
    timer = null;
    const end = performance.now() + SLICE_MS;
    do {
      const next = rest.next();
      if (next.done) {
        knownPieces = seen;
        return done(count);
      }
      const n = knownPieces.get(next.value) ?? wordsIn(seg, next.value);
      seen.set(next.value, n);
      count += n;
    } while (performance.now() < end);
    timer = setTimeout(slice, 0);
  };
  slice();
  return () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/** "1,234 words" in the page's locale grouping. */
export function formatWordCount(n: number): string {
  return `${n.toLocaleString()} words`;
}

// ---- The count of a note as CodeMirror's tree of lines ----

/**
 * A node's words for one state at its start (inside a fenced block or not):
 * its count with a block still open at its end taken as closed later; the
 * state at its end; and, for a block still open there, the words to add
 * when the note ends without closing it (the block then counts as prose, as
 * in `countWords`), and whether that block opened inside this node.
 */
type Run = { count: number; inside: boolean; tail: number; opened: boolean };

const FENCE = "```";

function leafRun(text: string, inside: boolean): Run {
  const kept: string[] = [];
  let open = inside;
  let pos = 0;
  let opener = -1;
  for (;;) {
    const i = text.indexOf(FENCE, pos);
    if (i < 0) {
      if (!open) kept.push(text.slice(pos));
      break;
    }
    if (!open) {
      kept.push(text.slice(pos, i));
      opener = i;
    }
    open = !open;
    pos = i + FENCE.length;
  }
  const count = countProse(kept.join(" "));
  if (!open) return { count, inside: false, tail: 0, opened: false };
  if (opener < 0) return { count: 0, inside: true, tail: countProse(text), opened: false };
  return { count, inside: true, tail: countProse(kept.join(" ") + text.slice(opener)) - count, opened: true };
}

/** Kept per node and state at its start; nodes are shared between versions of a note. */
let runs = new WeakMap<Text, [Run | undefined, Run | undefined]>();

function nodeRun(node: Text, inside: boolean): Run {
  let pair = runs.get(node);
  if (!pair) runs.set(node, (pair = [undefined, undefined]));
  const slot = inside ? 1 : 0;
  const known = pair[slot];
  if (known) return known;
  let run: Run;
  const children = node.children;
  if (!children) run = leafRun(node.sliceString(0), inside);
  else {
    run = { count: 0, inside, tail: 0, opened: false };
    for (const child of children) {
      const r = nodeRun(child, run.inside);
      run.count += r.count;
      if (r.inside) {
        if (run.inside && !r.opened) run.tail += r.tail;
        else {
          run.tail = r.tail;
          run.opened = true;
        }
      } else run.tail = 0;
      run.inside = r.inside;
    }
    if (!run.inside) run.opened = false;
  }
  pair[slot] = run;
  return run;
}

/**
 * The same count as `countWords` of the tree's text, without copying the
 * text: after an edit only the nodes the edit made are counted again.
 */
export function countWordsInTree(doc: Text): number {
  const run = nodeRun(doc, false);
  return run.count + (run.inside ? run.tail : 0);
}
