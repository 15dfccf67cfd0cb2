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
}

const FENCED_BLOCK = /```[\s\S]*?```/g;
const BASE64_DATA_URI = /data:[^\s)"',;]+(?:;[^\s)"',;]+)*;base64,[a-z0-9+/=]+/gi;

export function countWords(text: string): number {
  if (!text) return 0;
  const prose = text.replace(FENCED_BLOCK, " ").replace(BASE64_DATA_URI, " ");
  const seg = getSegmenter();
  if (seg) {
    let n = 0;
    for (const s of seg.segment(prose)) if (s.isWordLike) n++;
    return n;
  }
  return prose.split(/\s+/).filter((p) => p.length > 0).length;
}

/** "1,234 words" in the page's locale grouping. */
export function formatWordCount(n: number): string {
  return `${n.toLocaleString()} words`;
}
