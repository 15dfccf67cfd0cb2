// The heading readers of the outline: Markdown headings from the note's syntax
// tree, HTML headings from an HTML file's. Both parse for at most a budget of
// milliseconds and use what was parsed by then; the next change sends more.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode, Tree } from "@lezer/common";

export interface OutlineHeading {
  level: number;
  text: string;
  from?: number;
  line?: number;
}

export const DEFAULT_PARSE_BUDGET_MS = 100;

function treeWithin(state: EditorState, budget: number): Tree {
  return ensureSyntaxTree(state, state.doc.length, budget) ?? syntaxTree(state);
}

const SKIPPED_MARKS = new Set([
  "HeaderMark",
  "EmphasisMark",
  "CodeMark",
  "LinkMark",
  "LinkTitle",
  "StrikethroughMark",
  "HighlightMark",
  "HTMLTag",
]);

const MARKDOWN_ENTITIES: Readonly<Record<string, string>> = {
  "&amp;": "&",
  "&lt;": "<",
  "&gt;": ">",
  "&quot;": '"',
  "&#39;": "'",
  "&nbsp;": " ",
};

const collapse = (text: string) => text.replace(/\s+/g, " ").trim();

/** The visible text of a heading: marks, link targets and escapes' backslashes left out. */
export function headingText(state: EditorState, heading: SyntaxNode): string {
  const parts: string[] = [];
  const walk = (node: SyntaxNode) => {
    let pos = node.from;
    for (let child = node.firstChild; child; child = child.nextSibling) {
      if (child.from > pos) parts.push(state.sliceDoc(pos, child.from));
      pos = child.to;
      const name = child.name;
      if (SKIPPED_MARKS.has(name)) continue;
      if (name === "URL" && (node.name === "Link" || node.name === "Image")) continue;
      if (name === "Escape") parts.push(state.sliceDoc(child.from + 1, child.to));
      else if (name === "Entity") {
        const raw = state.sliceDoc(child.from, child.to);
        parts.push(MARKDOWN_ENTITIES[raw] ?? raw);
      } else walk(child);
    }
    if (node.to > pos) parts.push(state.sliceDoc(pos, node.to));
  };
  walk(heading);
  return collapse(parts.join(""));
}

/** A heading found in one part of the tree, its start counted from that part's start. */
type FoundHeading = { level: number; text: string; at: number };

/**
 * The headings of each top-level part of a note's tree. A parse after an edit
 * takes the parts it did not touch over from the tree before, the same objects
 * at new places, so only the parts an edit made are read again.
 */
const headingsOfPart = new WeakMap<object, FoundHeading[]>();

function readPart(state: EditorState, top: SyntaxNode, from: number, to: number): FoundHeading[] {
  const found: FoundHeading[] = [];
  for (let node = top.childAfter(from); node && node.from < to; node = node.nextSibling) {
    if (node.from < from) continue;
    const m = /^ATXHeading([1-6])$/.exec(node.name);
    if (!m) continue;
    const text = headingText(state, node);
    if (text) found.push({ level: Number(m[1]), text, at: node.from - from });
  }
  return found;
}

/** Top-level ATX headings only: a heading inside a list or a quote is not listed. */
export function collectMarkdownHeadings(state: EditorState, budget = DEFAULT_PARSE_BUDGET_MS): OutlineHeading[] {
  const out: OutlineHeading[] = [];
  const tree = treeWithin(state, budget);
  const top = tree.topNode;
  const doc = state.doc;
  const visit = (node: Tree, offset: number) => {
    node.children.forEach((child, i) => {
      const from = offset + node.positions[i];
      // The nodes that only keep a long list of parts balanced hold no block of their own.
      if ("positions" in child && child.type.isAnonymous && child.children.length > 0) return visit(child, from);
      let found = headingsOfPart.get(child);
      if (!found) headingsOfPart.set(child, (found = readPart(state, top, from, from + child.length)));
      for (const h of found) out.push({ level: h.level, text: h.text, from: from + h.at, line: doc.lineAt(from + h.at).number });
    });
  };
  visit(tree, 0);
  return out;
}

const HTML_NAMED: Readonly<Record<string, string>> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: " " };

/** Numeric references of 1 to 1114111 and six names, any case; others stay as written. */
export function decodeHtmlReferences(text: string): string {
  return text.replace(/&(#[0-9]+|#[xX][0-9a-fA-F]+|[a-zA-Z]+);/g, (whole, ref: string) => {
    if (ref[0] === "#") {
      const code = ref[1] === "x" || ref[1] === "X" ? parseInt(ref.slice(2), 16) : parseInt(ref.slice(1), 10);
      return code >= 1 && code <= 0x10ffff ? String.fromCodePoint(code) : whole;
    }
    return HTML_NAMED[ref.toLowerCase()] ?? whole;
  });
}

function htmlHeadingText(source: string): string {
  const noComments = source.replace(/<!--[\s\S]*?(-->|$)/g, "");
  return collapse(decodeHtmlReferences(noComments.replace(/<[^>]*>?/g, "")));
}

export function collectHtmlHeadings(state: EditorState, budget = DEFAULT_PARSE_BUDGET_MS): OutlineHeading[] {
  const out: OutlineHeading[] = [];
  treeWithin(state, budget).iterate({
    enter(ref) {
      if (ref.name !== "Element") return;
      const node = ref.node;
      const open = node.getChild("OpenTag");
      const tagName = open?.getChild("TagName");
      if (!open || !tagName) return;
      const m = /^h([1-6])$/i.exec(state.sliceDoc(tagName.from, tagName.to));
      if (!m) return;
      const close = node.getChild("CloseTag");
      const inner = state.sliceDoc(open.to, close ? close.from : node.to);
      const text = htmlHeadingText(inner);
      if (text) out.push({ level: Number(m[1]), text, from: node.from, line: state.doc.lineAt(node.from).number });
      return false;
    },
  });
  return out;
}
