// How deep a message's markup nests, counted on its text before anything
// parses it. The browser's HTML parser stops nesting elements a few hundred
// levels down but keeps every one of them open, and each end tag searches
// that list: tens of thousands of nested elements cost time that grows with
// the square of their number, seconds before the sanitiser sees a node.
export const MAX_MARKUP_NESTING = 400;

// Elements that never hold others, and elements whose end the parser supplies
// by itself (a message full of unclosed paragraphs or cells is not deep).
const NOT_NESTING = new Set([
  "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr",
  "p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead", "tbody", "tfoot", "colgroup", "rt", "rp",
]);

const TAG = /<(\/?)([a-z][^\s/>]*)[^>]*?(\/?)>/gi;

/** Whether the markup opens more than `limit` elements inside one another. */
export function markupNestsDeeperThan(html: string, limit = MAX_MARKUP_NESTING): boolean {
  let depth = 0;
  for (const m of html.matchAll(TAG)) {
    const [, closing, name, selfClosing] = m;
    if (selfClosing || NOT_NESTING.has(name.toLowerCase())) continue;
    if (closing) depth = Math.max(0, depth - 1);
    else if (++depth > limit) return true;
  }
  return false;
}

/** The words of markup, tags left out and character references read, without building its tree. */
export function markupText(html: string): string {
  const words = html.replace(/<!--[\s\S]*?-->/g, " ").replace(/<[^>]*>/g, " ");
  return new DOMParser().parseFromString(words, "text/html").body.textContent ?? "";
}
