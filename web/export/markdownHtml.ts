// Markdown to the HTML of the print document, on the page's thread or in a
// worker: pieces of a long note convert on their own and their HTML joins
// with a line break, as the whole note's blocks do.
import rehypeRaw from "rehype-raw";
import rehypeStringify from "rehype-stringify";
import remarkRehype from "remark-rehype";
import type { Root as HastRoot } from "hast";
import type { Root } from "mdast";
import { unified } from "unified";
import type { VFile } from "vfile";
import { parsePieces } from "./markdownTree";

type HastNode = { type: string; children?: HastNode[] };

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
  const processor = unified().use(remarkRehype, { allowDangerousHtml: true }).use(rawHtmlWhereAny).use(rehypeStringify);
  return String(processor.stringify(await processor.run(tree)));
}

/** The HTML of the pieces of a note, each converted on its own and joined. */
export async function piecesToHtml(pieces: string[]): Promise<string> {
  const out: string[] = [];
  for (const piece of pieces) out.push(await treeToHtml({ type: "root", children: parsePieces([piece]) }));
  return out.join("\n");
}
