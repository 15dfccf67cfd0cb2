// The image links of a note, found through the Markdown parser: where each
// destination sits in the text and the address it stands for.
import type { Parser } from "@lezer/common";
import { markdownSupport } from "../syntax/markdownSupport";
import { destinationText } from "./linkTarget";

/** `from`..`to` is the destination's text (inside angle brackets); `url` is what it reads as. */
export type ImageRef = { from: number; to: number; url: string };

let parser: Parser | null = null;

function markdownParser(): Parser {
  parser ??= markdownSupport([]).language.parser;
  return parser;
}

/** Every inline image link's destination, in document order (reference-style images carry none). */
export function imageRefs(markdown: string): ImageRef[] {
  const refs: ImageRef[] = [];
  markdownParser()
    .parse(markdown)
    .iterate({
      enter(node) {
        if (node.name !== "Image") return;
        const url = node.node.getChild("URL");
        if (url) {
          let from = url.from;
          let to = url.to;
          if (markdown[from] === "<" && markdown[to - 1] === ">") {
            from++;
            to--;
          }
          refs.push({ from, to, url: destinationText(markdown.slice(from, to)) });
        }
        return false;
      },
    });
  return refs;
}
