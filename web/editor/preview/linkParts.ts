// Which parts of a link are its markup. A link's text may itself hold an
// address ("[https://x.io](https://x.io)", "[me@x.io](mailto:me@x.io)"), which
// the grammar marks as a URL as well: only what follows the text's closing
// bracket is the destination (or, for "[text][label]", the label).
import { syntaxTree } from "@codemirror/language";
import type { EditorState } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { destinationText } from "../images/linkTarget";

const LINKS = new Set(["Link", "Image"]);

/** The end of a link's "]" that closes its text, or -1. */
export function linkTextEnd(state: EditorState, link: SyntaxNode): number {
  for (let c = link.firstChild; c; c = c.nextSibling) if (c.name === "LinkMark" && state.sliceDoc(c.from, c.to) === "]") return c.to;
  return -1;
}

/** Whether a URL or label node is the markup of its link rather than text the reader sees. */
export function isLinkMarkup(state: EditorState, node: SyntaxNode): boolean {
  if (node.name !== "URL" && node.name !== "LinkLabel") return true;
  const link = node.parent;
  if (!link || !LINKS.has(link.name)) return node.name === "URL" && link?.name === "Autolink";
  const end = linkTextEnd(state, link);
  return end >= 0 && node.from >= end;
}

const normalLabel = (label: string) => label.replace(/^\[|\]$/g, "").trim().replace(/\s+/g, " ").toLowerCase();

/** The address a link goes to: its destination, or its reference's definition; null when none. */
export function linkTarget(state: EditorState, link: SyntaxNode): string | null {
  const end = linkTextEnd(state, link);
  if (end < 0) return null;
  let label: string | null = null;
  for (let c = link.firstChild; c; c = c.nextSibling) {
    if (c.from < end) continue;
    if (c.name === "URL") {
      return destinationText(state.sliceDoc(c.from, c.to));
    }
    if (c.name === "LinkLabel") label = state.sliceDoc(c.from, c.to);
  }
  // "[text][]" and "[text]" name their definition by their text.
  label = normalLabel(label && label !== "[]" ? label : state.sliceDoc(link.from + 1, end - 1));
  let found: string | null = null;
  syntaxTree(state).iterate({
    enter(node) {
      if (found !== null) return false;
      if (node.name !== "LinkReference") return node.name === "Document" || node.name === "Blockquote" || /List|ListItem/.test(node.name);
      const name = node.node.getChild("LinkLabel");
      const url = node.node.getChild("URL");
      if (name && url && normalLabel(state.sliceDoc(name.from, name.to)) === label) {
        found = destinationText(state.sliceDoc(url.from, url.to));
      }
      return false;
    },
  });
  return found;
}
