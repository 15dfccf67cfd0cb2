// The inline Markdown of a table cell: read into tokens that the table widget
// draws, and toggled by the format commands while the cell is edited. A cell
// is one short line of text, so a single pattern reads it; the editor's full
// parser is not needed.
import {
  FORMAT_SPECS,
  INLINE_FORMATS,
  italicMark,
  marksAroundSelection,
  type ActiveFormats,
  type InlineFormat,
} from "../format/formatSpecs";
import { wordAt } from "../format/wordAt";

export type TokenKind = "text" | "strong" | "em" | "code" | "link" | "strike" | "mark" | "image";

export interface InlineToken {
  kind: TokenKind;
  text: string;
  /** Source offset of each character of `text`; empty for images. */
  offsets: number[];
  /** Source range of the content between the marks. */
  from: number;
  to: number;
  src?: string;
  alt?: string;
}

const C = (mark: string) => `((?:\\\\[\\s\\S]|[^${mark}\\\\])+)`;
const INLINE = new RegExp(
  [
    `\\*\\*${C("*")}\\*\\*`,
    `__${C("_")}__`,
    `\\*${C("*")}\\*`,
    `_${C("_")}_`,
    "`([^`]+)`",
    `\\[${C("\\]")}\\]\\(([^)]+)\\)`,
    "\\\\([!-/:-@[-`{-~])",
    `~~${C("~")}~~`,
    `==${C("=")}==`,
    '!\\[((?:\\\\[\\s\\S]|[^\\]\\\\])*)\\]\\(([^)\\s]+)(?:\\s+"[^"]*")?\\)',
  ].join("|"),
  "g",
);
// The kind of each capture group; the link and the image have a second group for the address.
const GROUP_KINDS: (TokenKind | null)[] = [null, "strong", "strong", "em", "em", "code", "link", null, "text", "strike", "mark", "image", null];
const PUNCT = /[!-/:-@[-`{-~]/;

/** `content` read from `start` with backslash escapes of punctuation resolved. */
function unescape(content: string, start: number): { text: string; offsets: number[] } {
  let text = "";
  const offsets: number[] = [];
  for (let i = 0; i < content.length; i++) {
    if (content[i] === "\\" && i + 1 < content.length && PUNCT.test(content[i + 1])) i++;
    text += content[i];
    offsets.push(start + i);
  }
  return { text, offsets };
}

function plain(text: string, from: number): InlineToken {
  return { kind: "text", text, offsets: Array.from(text, (_c, i) => from + i), from, to: from + text.length };
}

export function inlineSpans(source: string): InlineToken[] {
  const raw: InlineToken[] = [];
  let last = 0;
  for (const m of source.matchAll(INLINE)) {
    const at = m.index;
    if (at > last) raw.push(plain(source.slice(last, at), last));
    const group = m.findIndex((g, i) => i > 0 && g !== undefined);
    const kind = GROUP_KINDS[group]!;
    const content = m[group];
    const open = kind === "image" ? 2 : m[0].indexOf(content);
    const start = at + open;
    if (kind === "image") {
      const a = unescape(content, start);
      raw.push({ kind, text: "", offsets: [], from: start, to: start + content.length, src: m[group + 1], alt: a.text });
    } else if (kind === "code") {
      raw.push({ ...plain(content, start), kind });
    } else if (m[0].startsWith("\\")) {
      raw.push({ kind: "text", text: content, offsets: [at + 1], from: at, to: at + 2 });
    } else {
      const u = unescape(content, start);
      raw.push({ kind, text: u.text, offsets: u.offsets, from: start, to: start + content.length });
    }
    last = at + m[0].length;
  }
  if (last < source.length) raw.push(plain(source.slice(last), last));
  const out: InlineToken[] = [];
  for (const t of raw) {
    if (t.kind !== "image" && t.text === "") continue;
    const prev = out[out.length - 1];
    if (prev && prev.kind === "text" && t.kind === "text") {
      out[out.length - 1] = { ...prev, text: prev.text + t.text, offsets: [...prev.offsets, ...t.offsets], to: t.to };
    } else out.push(t);
  }
  return out;
}

const FORMAT_KIND: Record<InlineFormat, TokenKind> = {
  bold: "strong",
  italic: "em",
  inlineCode: "code",
  strike: "strike",
  highlight: "mark",
};
const MARK_WIDTH: Record<InlineFormat, number> = { bold: 2, italic: 1, inlineCode: 1, strike: 2, highlight: 2 };

/** Source ranges of a format's spans in a cell, marks included. */
export function formatSpans(text: string, format: InlineFormat): { from: number; to: number }[] {
  const w = MARK_WIDTH[format];
  return inlineSpans(text)
    .filter((t) => t.kind === FORMAT_KIND[format])
    .map((t) => ({ from: t.from - w, to: t.to + w }));
}

function contains(span: { from: number; to: number }, a: number, b: number): boolean {
  return a === b ? span.from < a && a < span.to : span.from <= a && b <= span.to;
}

function insideCode(text: string, a: number, b: number, format: InlineFormat): boolean {
  return format !== "inlineCode" && formatSpans(text, "inlineCode").some((s) => s.from < a && b < s.to);
}

export interface CellEdit {
  text: string;
  a: number;
  b: number;
}

export function toggleCellFormat(text: string, a: number, b: number, format: InlineFormat): CellEdit | null {
  const w = MARK_WIDTH[format];
  const span = formatSpans(text, format).find((s) => contains(s, a, b));
  const inCode = insideCode(text, a, b, format);
  const marks = span
    ? [
        { from: span.from, to: span.from + w },
        { from: span.to - w, to: span.to },
      ]
    : inCode
      ? null
      : marksAroundSelection(text, a, b, FORMAT_SPECS[format].recognised);
  if (marks) {
    const before = (pos: number) => marks.reduce((n, m) => n + Math.max(0, Math.min(m.to, pos) - m.from), 0);
    const next = text.slice(0, marks[0].from) + text.slice(marks[0].to, marks[1].from) + text.slice(marks[1].to);
    return { text: next, a: a - before(a), b: b - before(b) };
  }
  if (a === b) {
    if (inCode) return null;
    const word = wordAt(text, a);
    if (!word) return null;
    const mark = italicMark(format, text[word.from - 1] ?? "", text[word.to] ?? "");
    const next = text.slice(0, word.from) + mark + text.slice(word.from, word.to) + mark + text.slice(word.to);
    return { text: next, a: a + mark.length, b: a + mark.length };
  }
  const mark = italicMark(format, text[a - 1] ?? "", text[b] ?? "");
  return { text: text.slice(0, a) + mark + text.slice(a, b) + mark + text.slice(b), a: a + mark.length, b: b + mark.length };
}

/** A cell's link command: the word or selection becomes "[text]()". */
/** A link, or with `image` a picture, around the word or selection, the caret where its destination goes. */
export function linkInCell(text: string, a: number, b: number, image = false): CellEdit {
  const word = a === b ? wordAt(text, a) : null;
  if (word) {
    a = word.from;
    b = word.to;
  }
  const inner = text.slice(a, b);
  const lead = image ? "![" : "[";
  const caret = inner || image ? a + lead.length + inner.length + 2 : a + lead.length;
  return { text: `${text.slice(0, a)}${lead}${inner}]()${text.slice(b)}`, a: caret, b: caret };
}

export function cellActiveFormats(text: string, a: number, b: number): ActiveFormats {
  const formats = new Set<string>();
  for (const f of INLINE_FORMATS) {
    const inSpan = formatSpans(text, f).some((s) => contains(s, a, b));
    const around = f !== "inlineCode" && !insideCode(text, a, b, f) && marksAroundSelection(text, a, b, FORMAT_SPECS[f].recognised);
    if (inSpan || around) formats.add(f);
  }
  return { formats, heading: 0 };
}
