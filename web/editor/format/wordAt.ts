// Words for the format commands. Thai has no spaces between words, so the
// platform's word segmenter splits them where it exists; without it a word is
// a run of letters, digits, combining marks and "_".

type Segment = { segment: string; index: number; isWordLike?: boolean };
type WordSegmenter = { segment(text: string): Iterable<Segment> };

let segmenter: WordSegmenter | null | undefined;

function getSegmenter(): WordSegmenter | null {
  if (segmenter !== undefined) return segmenter;
  try {
    const Seg = (Intl as unknown as { Segmenter?: new (l: string, o: object) => WordSegmenter }).Segmenter;
    segmenter = Seg ? new Seg("th", { granularity: "word" }) : null;
  } catch {
    segmenter = null;
  }
  return segmenter;
}

/** Tests force the fallback with null, or reset with undefined. */
export function setWordSegmenterForTests(s: WordSegmenter | null | undefined): void {
  segmenter = s;
}

const WORD_RUN = /[\p{L}\p{N}\p{M}_]+/gu;

function words(text: string): { from: number; to: number }[] {
  const seg = getSegmenter();
  const out: { from: number; to: number }[] = [];
  if (seg) {
    for (const s of seg.segment(text)) if (s.isWordLike) out.push({ from: s.index, to: s.index + s.segment.length });
    return out;
  }
  for (const m of text.matchAll(WORD_RUN)) out.push({ from: m.index, to: m.index + m[0].length });
  return out;
}

/** The word around `offset`: one that strictly contains it, else one ending there, else one starting there. */
export function wordAt(text: string, offset: number): { from: number; to: number } | null {
  const list = words(text);
  return (
    list.find((w) => w.from < offset && offset < w.to) ??
    list.find((w) => w.to === offset) ??
    list.find((w) => w.from === offset) ??
    null
  );
}

const LETTER_OR_DIGIT = /[\p{L}\p{N}]/u;

export function isLetterOrDigit(ch: string): boolean {
  return ch !== "" && LETTER_OR_DIGIT.test(ch);
}
