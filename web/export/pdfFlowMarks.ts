// A long document is printed by several views, each laying out the whole
// document and printing every k-th page. The native side must know that they
// paginated alike before it merges their pages. Text blocks (paragraphs,
// headings, list items, table cells) end with a dot no eye sees (alpha 1/255,
// no room taken) whose colour gives its number in document order: red plus
// green times 256, blue 0x5c. In pages that fit together, every number shows
// once, in order (a dot on a page's edge may show on both pages); a view that
// paginated differently repeats or skips numbers.
export const FLOW_BLUE = 0x5c;
const MAX_MARKS = 65536;
const TEXT_BLOCKS = "p, h1, h2, h3, h4, h5, h6, li, td, th";
// Children that would put the dot on a line of its own, below the text.
const BLOCK_CHILD = new Set(["p", "div", "ul", "ol", "pre", "blockquote", "table", "figure", "section", "details", "dl", "hr", "h1", "h2", "h3", "h4", "h5", "h6"]);
// Blocks the print keeps on one page (a heading with what follows it, a
// table): one dot at the end of such a block says where all of it went, so
// the text blocks before it inside go unmarked. Every mark is a styled box
// each view lays out and paints: a long document's marks were a third of its
// bytes and of each view's time.
const WHOLE = ".doc-keep, table";

// The dot is an empty inline box, 1px of padding taken back by its margin:
// an inline block per text block (tens of thousands in a long document) made
// every view lay out and paint a box of its own for each, a tenth or more of
// the print's time.
export const FLOW_MARK_CSS = "[data-flow]::after{content:\"\";padding-left:1px;margin-right:-1px;background-color:var(--flow)}\n";

const hex = (n: number) => n.toString(16).padStart(2, "0");

/** The colour of mark `n`: `#rrgg5c01`. */
export function flowColour(n: number): string {
  return `#${hex(n & 255)}${hex(n >> 8)}${hex(FLOW_BLUE)}01`;
}

// The outermost block kept whole that holds `el` inside `root`, if any.
function wholeBlock(el: Element, root: Element): Element | null {
  let found: Element | null = null;
  for (let at = el.parentElement; at && at !== root; at = at.parentElement) if (at.matches(WHOLE)) found = at;
  return found;
}

/** Numbers the text blocks of `root` in document order; answers how many were marked. */
export function markPdfFlow(root: Element): number {
  const blocks = [...root.querySelectorAll<HTMLElement>(TEXT_BLOCKS)].filter((el) => ![...el.children].some((c) => BLOCK_CHILD.has(c.localName)));
  const wholes = blocks.map((el) => wholeBlock(el, root));
  let n = 0;
  for (let i = 0; i < blocks.length && n < MAX_MARKS; i++) {
    // Inside a block kept whole, only its last text block.
    if (wholes[i] && wholes[i] === wholes[i + 1]) continue;
    blocks[i].setAttribute("data-flow", "");
    blocks[i].style.setProperty("--flow", flowColour(n));
    n++;
  }
  return n;
}
