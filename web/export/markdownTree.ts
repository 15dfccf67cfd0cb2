// The Markdown syntax tree the exports start from. The parser spends time on
// each lazy line in proportion to everything parsed before it, so a long note
// is parsed in pieces cut before its top-level headings and the pieces' trees
// are joined: the same tree, in time that grows with the note's length.
//
// A cut is only kept where the parser agrees a top-level block ends there (a
// piece that ends inside an open fence is joined to the next), and link
// definitions are gathered from every piece and handed to each, so a
// reference finds its definition wherever in the note it is.
import type { Definition, Root } from "mdast";
import { noteParser } from "./markdownDialect";

const PIECE_SIZE = 8_000;
// Notes whose meaning can cross a heading are parsed whole: footnotes are
// numbered over the whole note, and raw HTML blocks of these kinds run on
// over blank lines.
const CROSSES_HEADINGS = /\[\^[^\]\n]+\]:|<(?:pre|script|style|textarea)\b|<!--|<\?|<![A-Z[]/i;
// A fence opener: a backtick fence's info string holds no backtick, or the line is inline code.
const FENCE = /^ {0,3}(?:(`{3,})[^`]*|(~{3,}).*)$/;
const ATX_HEADING = /^#{1,6}(?:[ \t]|$)/;
// Front matter: a block between two `---` lines at the very start of the note.
const FRONT_MATTER = /^---[ \t]*\r?\n(?:[^]*?\r?\n)?---[ \t]*(?:\r?\n|$)/;

/** The note without its front matter, which is the note's metadata, not its text. */
export function stripFrontMatter(text: string): string {
  const m = FRONT_MATTER.exec(text);
  return m ? text.slice(m[0].length) : text;
}

function fenceOf(line: string): string | null {
  const m = FENCE.exec(line);
  return m ? (m[1] ?? m[2]) : null;
}

function closesFence(line: string, fence: string): boolean {
  const m = /^ {0,3}(`{3,}|~{3,})[ \t]*$/.exec(line);
  return !!m && m[1][0] === fence[0] && m[1].length >= fence.length;
}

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
    const line = text.slice(at, end < 0 ? text.length : end).replace(/\r$/, "");
    if (fence) {
      if (closesFence(line, fence)) fence = null;
    } else if (fenceOf(line)) {
      fence = fenceOf(line);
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

const parser = noteParser;

/** Whether the piece's last block is a fence left open: the note's next lines would still be its code. */
export function endsInOpenFence(piece: string, tree: Root): boolean {
  const last = tree.children[tree.children.length - 1];
  if (last?.type !== "code") return false;
  const lines = piece.slice(last.position?.start.offset ?? 0, last.position?.end.offset ?? piece.length).split("\n");
  const fence = fenceOf(lines[0]);
  if (!fence) return false;
  return lines.length < 2 || !closesFence(lines[lines.length - 1].replace(/\r$/, ""), fence);
}

/** The pieces joined where a cut would fall inside an open fence. */
export function checkedPieces(pieces: string[], parse: (s: string) => Root = (s) => parser().parse(s) as Root): { pieces: string[]; trees: Root[] } {
  const out: string[] = [];
  const trees: Root[] = [];
  let carry = "";
  for (let i = 0; i < pieces.length; i++) {
    const piece = carry + pieces[i];
    const tree = parse(piece);
    if (i < pieces.length - 1 && endsInOpenFence(piece, tree)) {
      carry = piece;
      continue;
    }
    carry = "";
    out.push(piece);
    trees.push(tree);
  }
  return { pieces: out, trees };
}

function collectDefinitions(node: { type: string; children?: unknown[] }, out: Definition[]) {
  if (node.type === "definition") out.push(node as Definition);
  for (const c of (node.children ?? []) as { type: string; children?: unknown[] }[]) collectDefinitions(c, out);
}

// Every ASCII punctuation mark escaped, so a destination or title reads back as it was.
const escapePunctuation = (s: string) => s.replace(/[!-/:-@[-`{-~]/g, "\\$&");

/** Each label's first definition in the note, written as Markdown lines that can stand before any piece. */
export function definitionsPrefix(trees: Root[]): string {
  const seen = new Set<string>();
  const lines: string[] = [];
  for (const tree of trees) {
    const defs: Definition[] = [];
    collectDefinitions(tree, defs);
    for (const d of defs) {
      if (seen.has(d.identifier)) continue;
      seen.add(d.identifier);
      const title = d.title == null ? "" : ` "${escapePunctuation(d.title)}"`;
      lines.push(`[${d.label ?? d.identifier}]: <${escapePunctuation(d.url)}>${title}`);
    }
  }
  return lines.length ? lines.join("\n") + "\n\n" : "";
}

/** A piece's tree with the note's definitions in force, without the definitions the prefix added. */
export function parseWithDefinitions(piece: string, prefix: string): Root {
  if (!prefix) return parser().parse(piece) as Root;
  const tree = parser().parse(prefix + piece) as Root;
  tree.children = tree.children.filter((n) => (n.position?.start.offset ?? prefix.length) >= prefix.length);
  return tree;
}

// Any text that could be a link definition, in a quote or a list item as well.
const MAY_DEFINE = /\]:/;

/** The top-level nodes of the pieces' trees, in order, with definitions resolved over all of them. */
export function parsePieces(pieces: string[]): Root["children"] {
  const checked = checkedPieces(pieces);
  let trees = checked.trees;
  if (checked.pieces.length > 1 && checked.pieces.some((p) => MAY_DEFINE.test(p))) {
    const prefix = definitionsPrefix(trees);
    if (prefix) trees = checked.pieces.map((p) => parseWithDefinitions(p, prefix));
  }
  return trees.flatMap((t) => t.children);
}

/** The note's syntax tree in the notes' dialect (the editor's), front matter left out. */
export function parseMarkdown(text: string): Root {
  return parseBody(stripFrontMatter(text));
}

/** The syntax tree of a note whose front matter is already off. */
export function parseBody(text: string, size?: number): Root {
  const pieces = markdownPieces(text, size);
  if (pieces.length === 1) return parser().parse(text) as Root;
  return { type: "root", children: parsePieces(pieces) };
}
