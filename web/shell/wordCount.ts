// Word count of the status bar. Code blocks and embedded pictures are not
// prose; some scripts (Thai, Japanese, ...) have no spaces between words, so
// the platform's word segmenter for the default locale does the splitting
// where it exists.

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
  const prose = proseOf(text);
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
