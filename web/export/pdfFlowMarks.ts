// A long document is printed by several views, each laying out the whole
// document and printing every k-th page. The native side must know that they
// paginated alike before it merges their pages. Each paragraph, heading, list
// item and table cell whose content is text ends with a dot no eye sees
// (alpha 1/255, no room taken) whose colour gives its number in document
// order: red plus green times 256, blue 0x5c. In pages that fit together,
// every number shows once, in order (a dot on a page's edge may show on both
// pages); a view that paginated differently repeats or skips numbers.
export const FLOW_BLUE = 0x5c;
const MAX_MARKS = 65536;
const TEXT_BLOCKS = "p, h1, h2, h3, h4, h5, h6, li, td, th";
// Children that would put the dot on a line of its own, below the text.
const BLOCK_CHILD = new Set(["p", "div", "ul", "ol", "pre", "blockquote", "table", "figure", "section", "details", "dl", "hr", "h1", "h2", "h3", "h4", "h5", "h6"]);

// The dot is an empty inline box, 1px of padding taken back by its margin:
// an inline block per text block (tens of thousands in a long document) made
// every view lay out and paint a box of its own for each, a tenth or more of
// the print's time.
export const FLOW_MARK_CSS = "[data-flow]::after{content:\"\";padding-left:1px;margin-right:-1px;background-color:var(--flow)}\n";

/** Numbers the text blocks of `root` in document order; answers how many were marked. */
export function markPdfFlow(root: Element): number {
  let n = 0;
  for (const el of root.querySelectorAll<HTMLElement>(TEXT_BLOCKS)) {
    if (n >= MAX_MARKS) break;
    if ([...el.children].some((c) => BLOCK_CHILD.has(c.localName))) continue;
    el.setAttribute("data-flow", "");
    el.style.setProperty("--flow", `rgba(${n & 255}, ${n >> 8}, ${FLOW_BLUE}, 0.004)`);
    n++;
  }
  return n;
}
