// The vocabulary the format commands share between the editor and table
// cells: format names, the inline marks and how they are recognised, and the
// record of formats active at a selection.
import { isLetterOrDigit } from "./wordAt";

export type InlineFormat = "bold" | "italic" | "strike" | "highlight" | "inlineCode";
export type ListKind = "bulletList" | "numberedList" | "taskList";
export type HeadingFormat = "heading1" | "heading2" | "heading3" | "heading4" | "heading5" | "heading6";

/** The names the toolbar, the keys and the editor handle pass to `applyFormat`. */
export type EditorFormat =
  | InlineFormat
  | ListKind
  | HeadingFormat
  | "paragraph"
  | "blockquote"
  | "fixNumbering"
  | "codeBlock"
  | "table"
  | "link"
  | "image"
  | "horizontalRule";

export interface FormatSpec {
  /** Syntax node of the span. */
  node: string;
  /** Syntax node of its marks. */
  mark: string;
  /** What the command writes. */
  insert: string;
  /** Marks read as this format, in the order they are tried. */
  recognised: readonly string[];
}

export const FORMAT_SPECS: Readonly<Record<InlineFormat, FormatSpec>> = {
  bold: { node: "StrongEmphasis", mark: "EmphasisMark", insert: "**", recognised: ["**", "__"] },
  italic: { node: "Emphasis", mark: "EmphasisMark", insert: "_", recognised: ["_", "*"] },
  strike: { node: "Strikethrough", mark: "StrikethroughMark", insert: "~~", recognised: ["~~"] },
  highlight: { node: "Highlight", mark: "HighlightMark", insert: "==", recognised: ["=="] },
  inlineCode: { node: "InlineCode", mark: "CodeMark", insert: "`", recognised: ["`"] },
};

export const INLINE_FORMATS = Object.keys(FORMAT_SPECS) as InlineFormat[];

export function isInlineFormat(name: string): name is InlineFormat {
  return Object.prototype.hasOwnProperty.call(FORMAT_SPECS, name);
}

/** "_" cannot italicise part of a word (it would not be read as emphasis there), so "*" is used beside letters. */
export function italicMark(format: InlineFormat, before: string, after: string): string {
  const mark = FORMAT_SPECS[format].insert;
  if (mark === "_" && (isLetterOrDigit(before) || isLetterOrDigit(after))) return "*";
  return mark;
}

export interface Range {
  from: number;
  to: number;
}

/**
 * A pair of marks just outside the selection, or just inside it. A one-character
 * mark only counts when the character beyond it differs, so "*" never takes one
 * half of "**".
 */
export function marksAroundSelection(
  text: string,
  from: number,
  to: number,
  marks: readonly string[],
): [Range, Range] | null {
  if (!(from < to)) return null;
  for (const m of marks) {
    const n = m.length;
    const single = n === 1;
    const outside =
      text.slice(from - n, from) === m &&
      from - n >= 0 &&
      text.slice(to, to + n) === m &&
      (!single || (text[from - n - 1] !== m && text[to + n] !== m));
    if (outside) return [{ from: from - n, to: from }, { from: to, to: to + n }];
    const inside =
      to - from > 2 * n &&
      text.startsWith(m, from) &&
      text.slice(to - n, to) === m &&
      (!single || (text[from + n] !== m && text[to - n - 1] !== m));
    if (inside) return [{ from, to: from + n }, { from: to - n, to }];
  }
  return null;
}

/** Formats in force at a selection; the toolbar shows them pressed. */
export interface ActiveFormats {
  formats: ReadonlySet<string>;
  heading: number;
}

export const EMPTY_ACTIVE_FORMATS: ActiveFormats = { formats: new Set(), heading: 0 };

export function sameActiveFormats(a: ActiveFormats, b: ActiveFormats): boolean {
  if (a.heading !== b.heading || a.formats.size !== b.formats.size) return false;
  for (const f of a.formats) if (!b.formats.has(f)) return false;
  return true;
}
