// The Markdown dialect of notes, in one list for everyone who reads a note:
// the editor's parser and the exports' parser are both built from it, so a
// note looks the same on screen and on paper. CommonMark with GitHub's tables,
// task lists, autolinks and "~~" strikethrough, plus the spans below; a line
// of "=" or "-" under text is not a heading (notes use "#" headings only).

/** A span of text between two runs of one marker character. */
export interface MarkedSpan {
  /** The editor's syntax node for the span. */
  node: string;
  /** The editor's syntax node for each of its two marker runs. */
  mark: string;
  marker: string;
  /** How many marker characters make one run; a longer run is plain text. */
  size: 1 | 2;
  /** The element the exports write the span as. */
  element: "del" | "mark" | "sub" | "sup";
  /**
   * Whether the span holds other inline spans and its runs pair up like
   * emphasis; a one-character span holds plain text up to its closing
   * marker, with no white space in it.
   */
  nests: boolean;
}

export const NOTE_SPANS: readonly MarkedSpan[] = [
  { node: "Strikethrough", mark: "StrikethroughMark", marker: "~", size: 2, element: "del", nests: true },
  { node: "Highlight", mark: "HighlightMark", marker: "=", size: 2, element: "mark", nests: true },
  { node: "Subscript", mark: "SubscriptMark", marker: "~", size: 1, element: "sub", nests: false },
  { node: "Superscript", mark: "SuperscriptMark", marker: "^", size: 1, element: "sup", nests: false },
];

/** Whether a line of "=" or "-" under a paragraph makes it a heading. */
export const SETEXT_HEADINGS = false;

export function noteSpan(node: string): MarkedSpan {
  const span = NOTE_SPANS.find((s) => s.node === node);
  if (!span) throw new Error(`no span ${node} in the note dialect`);
  return span;
}
