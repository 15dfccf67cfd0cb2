// Markdown to the HTML of the print document, on the page's thread or in a
// worker: pieces of a long note convert on their own and their HTML joins
// with a line break, as the whole note's blocks do. Raw HTML is read as one
// document, so pieces may only convert apart where their raw tags balance.
import rehypeRaw from "rehype-raw";
import rehypeStringify from "rehype-stringify";
import remarkRehype from "remark-rehype";
import type { Root as HastRoot } from "hast";
import type { Root } from "mdast";
import { unified } from "unified";
import type { VFile } from "vfile";
import { checkedPieces, endsInOpenFence } from "./markdownTree";

type HastNode = { type: string; children?: HastNode[] };
type MdNode = { type: string; value?: string; children?: MdNode[] };

// Tags whose content the HTML parser reads as raw text (or never ends): in a
// note they are words about HTML, so they show as text, as on the web's usual
// Markdown hosts.
const RAW_TEXT_TAG = /<(\/?)(iframe|noembed|noframes|noscript|plaintext|script|style|textarea|title|xmp)(?=[\t\n\f\r />]|$)/gi;

/** Raw HTML with the tags that would swallow the note's text written as text. */
export function filterRawTextTags(html: string): string {
  return html.replace(RAW_TEXT_TAG, "&lt;$1$2");
}

/**
 * Whether a tree holds raw HTML. Without it, the HTML written from the tree
 * holds only what the converter makes of Markdown: its own elements and
 * attributes, the note's text escaped.
 */
export function holdsRawHtmlNode(node: MdNode): boolean {
  return node.type === "html" || (node.children?.some(holdsRawHtmlNode) ?? false);
}

function filterTree(node: MdNode) {
  if (node.type === "html" && node.value) node.value = filterRawTextTags(node.value);
  node.children?.forEach(filterTree);
}

const VOID = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);

/** Whether the raw HTML in a tree opens as many elements of each name as it closes. */
export function rawTagsBalance(tree: MdNode): boolean {
  const depth = new Map<string, number>();
  const visit = (node: MdNode) => {
    if (node.type === "html" && node.value) {
      const text = node.value.replace(/<!--[^]*?-->/g, "");
      for (const m of text.matchAll(/<(\/?)([a-z][a-z0-9-]*)\b[^>]*?(\/?)>/gi)) {
        const name = m[2].toLowerCase();
        if (VOID.has(name) || m[3]) continue;
        depth.set(name, (depth.get(name) ?? 0) + (m[1] ? -1 : 1));
      }
    }
    node.children?.forEach(visit);
  };
  visit(tree);
  return [...depth.values()].every((d) => d === 0);
}

function holdsRawHtml(node: HastNode): boolean {
  return node.type === "raw" || (node.children?.some(holdsRawHtml) ?? false);
}

/** Parses the raw HTML of a note into the tree, only where there is any: a second parse of a long note costs seconds. */
function rawHtmlWhereAny() {
  const parseRaw = rehypeRaw();
  return (tree: HastRoot, file: VFile) => (holdsRawHtml(tree) ? parseRaw(tree, file) : tree);
}

/** The HTML of a syntax tree. */
export async function treeToHtml(tree: Root): Promise<string> {
  filterTree(tree as MdNode);
  const processor = unified().use(remarkRehype, { allowDangerousHtml: true }).use(rawHtmlWhereAny).use(rehypeStringify);
  return String(processor.stringify(await processor.run(tree)));
}

/**
 * The HTML of a run of a note's pieces, each converted on its own and joined;
 * null where that would not be the note's HTML: a piece's raw tags do not
 * balance, or the run ends inside a fence (`last` says whether the note ends with it).
 */
export async function piecesToCheckedHtml(pieces: string[], last = true): Promise<{ html: string; raw: boolean } | null> {
  const { pieces: kept, trees } = checkedPieces(pieces);
  if (!last && kept.length && endsInOpenFence(kept[kept.length - 1], trees[trees.length - 1])) return null;
  const out: string[] = [];
  let raw = false;
  for (const tree of trees) {
    if (!rawTagsBalance(tree as MdNode)) return null;
    raw ||= holdsRawHtmlNode(tree as MdNode);
    out.push(await treeToHtml(tree));
  }
  return { html: out.join("\n"), raw };
}
