// The Markdown syntax tree the exports start from. The parser spends time on
// each lazy line in proportion to everything parsed before it, so a long note
// is parsed in pieces cut before its top-level headings and the pieces' trees
// are joined: the same tree, in time that grows with the note's length.
import type { Root } from "mdast";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";

const PIECE_SIZE = 8_000;
// Notes whose meaning can cross a heading are parsed whole: link and footnote
// definitions apply to the whole note, and raw HTML blocks of these kinds run
// on over blank lines.
const CROSSES_HEADINGS = /^ {0,3}\[[^\]\n]+\]:|<(?:pre|script|style|textarea)\b|<!--|<\?|<!\[CDATA\[/im;
const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const ATX_HEADING = /^#{1,6}(?:[ \t]|$)/;

/** The note cut before headings that start a line after a blank line, outside fenced code, in pieces of about `size`. */
export function markdownPieces(text: string, size = PIECE_SIZE): string[] {
  if (text.length <= size || CROSSES_HEADINGS.test(text)) return [text];
  const pieces: string[] = [];
  let start = 0;
  let at = 0;
  let fence: string | null = null;
  let blankBefore = true;
  while (at < text.length) {
    const end = text.indexOf("\n", at);
    const next = end < 0 ? text.length : end + 1;
    const line = text.slice(at, end < 0 ? text.length : end);
    const marker = FENCE.exec(line)?.[1];
    if (fence) {
      if (marker && marker[0] === fence[0] && marker.length >= fence.length && line.trim() === marker) fence = null;
    } else if (marker) {
      fence = marker;
    } else if (blankBefore && ATX_HEADING.test(line) && at - start >= size) {
      pieces.push(text.slice(start, at));
      start = at;
    }
    blankBefore = line.trim() === "";
    at = next;
  }
  pieces.push(text.slice(start));
  return pieces;
}

/** The top-level nodes of the pieces' trees, in order. */
export function parsePieces(pieces: string[]): Root["children"] {
  const parser = unified().use(remarkParse).use(remarkGfm);
  const children: Root["children"] = [];
  for (const piece of pieces) children.push(...(parser.parse(piece) as Root).children);
  return children;
}

/** The note's syntax tree with GitHub's extensions (tables, task lists, strikethrough, autolinks). */
export function parseMarkdown(text: string): Root {
  const pieces = markdownPieces(text);
  if (pieces.length === 1) return unified().use(remarkParse).use(remarkGfm).parse(text) as Root;
  return { type: "root", children: parsePieces(pieces) };
}
