// Our changes to the Markdown grammar of notes: highlighted text, a byte order
// mark that is not text, ATX headings only, bounded link nesting.
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import type { LanguageDescription } from "@codemirror/language";
import type { MarkdownConfig } from "@lezer/markdown";
import { tags } from "@lezer/highlight";
import { noteSpan, SETEXT_HEADINGS } from "../../common/markdownDialect";
import { boundedLinkNesting } from "./linkNesting";

const highlight = noteSpan("Highlight");
const EQUALS = highlight.marker.charCodeAt(0);

const highlightDelimiter = { resolve: highlight.node, mark: highlight.mark };

/**
 * "==text==" marks highlighted text. The two equals signs form one delimiter that
 * may open and close regardless of flanking, so "a == b" alone stays plain text
 * (an unmatched delimiter resolves to nothing).
 */
export const highlightSyntax: MarkdownConfig = {
  defineNodes: [
    { name: highlight.node, style: tags.special(tags.content) },
    { name: highlight.mark, style: tags.processingInstruction },
  ],
  parseInline: [
    {
      name: highlight.node,
      parse(cx, next, pos) {
        if (next !== EQUALS || cx.char(pos + 1) !== EQUALS) return -1;
        // A longer run ("=====", the underline of a heading in other dialects) is plain text.
        if (cx.char(pos - 1) === EQUALS || cx.char(pos + 2) === EQUALS) return -1;
        return cx.addDelimiter(highlightDelimiter, pos, pos + 2, true, true);
      },
      after: "Emphasis",
    },
  ],
};

const BOM = 0xfeff;

/**
 * A byte order mark at the start of a file is not text: the first line is read
 * from after it, so "\uFEFF# Title" is a heading. The mark itself stays in the
 * note (and on disk); the preview hides it.
 */
export const byteOrderMark: MarkdownConfig = {
  parseBlock: [
    {
      name: "ByteOrderMark",
      before: "LinkReference",
      parse(cx, line) {
        if (cx.lineStart !== 0 || line.basePos !== 0 || line.text.charCodeAt(0) !== BOM) return false;
        line.moveBase(1);
        return null;
      },
    },
  ],
};

/** A line of "=" or "-" under text is left as text: notes use ATX headings only. */
const noSetextHeadings: MarkdownConfig = { remove: ["SetextHeading"] };

/**
 * The Markdown dialect of notes (the shared list the exports read too):
 * CommonMark with GFM tables, task lists, strikethrough and autolinks, plus
 * subscript, superscript, emoji and highlights. Fenced code is coloured in the language its info string names, loaded on first use.
 */
export function markdownSupport(codeLanguages: readonly LanguageDescription[]) {
  return markdown({
    base: markdownLanguage,
    codeLanguages,
    extensions: [byteOrderMark, highlightSyntax, ...(SETEXT_HEADINGS ? [] : [noSetextHeadings]), boundedLinkNesting],
  });
}
