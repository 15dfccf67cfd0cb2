// How much of a paragraph's brackets the Markdown grammar follows. Each "]"
// looks back through everything the paragraph has collected for the nearest
// "[", and each finished link looks back through all of it again, so a
// paragraph of thousands of brackets costs time that grows with the square of
// its length, and every keystroke in it parses it again. Openers past the
// nesting bound, or past the paragraph's share of them, are plain text, and so
// are the "]" that would have closed them and the brackets open around them
// (as in a run of empty brackets, which the grammar leaves as text); a "]"
// with nothing open is plain text at once instead of after a search that
// cannot succeed.
import type { InlineContext, MarkdownConfig } from "@lezer/markdown";

/** Brackets open at once. */
export const MAX_LINK_NESTING = 32;
/** Brackets one paragraph may open in all. */
export const MAX_LINK_OPENERS = 256;

const OPEN_BRACKET = 91;
const CLOSE_BRACKET = 93;
const BANG = 33;

// Per inline section being parsed: openers still waiting for their "]",
// openers handed to the grammar so far, openers turned into text whose "]"
// has not come yet, and how many of the open ones, from the outermost, were
// open around such a refused one. Every "[" that reaches the link parser
// becomes an opener and every "]" that reaches the link end closes or drops
// the nearest one, so `open` is the grammar's own count.
type Brackets = { open: number; used: number; refused: number; poisoned: number };
const sections = new WeakMap<InlineContext, Brackets>();

export const boundedLinkNesting: MarkdownConfig = {
  parseInline: [
    {
      name: "BoundedLinkNesting",
      parse(cx, next, pos) {
        const opener = next === OPEN_BRACKET ? 1 : next === BANG && cx.char(pos + 1) === OPEN_BRACKET ? 2 : 0;
        if (!opener && next !== CLOSE_BRACKET) return -1;
        let b = sections.get(cx);
        if (!b) sections.set(cx, (b = { open: 0, used: 0, refused: 0, poisoned: 0 }));
        if (opener) {
          if (b.open >= MAX_LINK_NESTING || b.used >= MAX_LINK_OPENERS) {
            b.refused++;
            b.poisoned = b.open;
            return pos + opener;
          }
          b.open++;
          b.used++;
          return -1;
        }
        if (b.refused > 0) {
          b.refused--;
          return pos + 1;
        }
        if (b.open === 0) return pos + 1;
        b.open--;
        if (b.open < b.poisoned) {
          // The grammar keeps that opener unmatched, which leaves it as text.
          b.poisoned = b.open;
          return pos + 1;
        }
        return -1;
      },
      before: "Link",
    },
  ],
};
