// The notes' own Markdown for the exports' parser (micromark, under remark):
// the spans of the shared dialect list that GitHub's extensions lack, "~~"
// as the only strikethrough, no underlined headings, and table rows that go
// on over indented lines, each read the way the editor's parser reads it.
import type { Extension as FromMarkdownExtension } from "mdast-util-from-markdown";
import { splice } from "micromark-util-chunked";
import { resolveAll } from "micromark-util-resolve-all";
import type { Code, Construct, Event, Extension, Resolver, State, Token, TokenizeContext, Tokenizer } from "micromark-util-types";
import type { Processor } from "unified";
import remarkGfm from "remark-gfm";
import remarkParse from "remark-parse";
import { unified } from "unified";
import { NOTE_SPANS, SETEXT_HEADINGS, type MarkedSpan } from "../common/markdownDialect";

// micromark's codes for a tab, the columns a tab stands for, and a blank.
const TAB = -2;
const VIRTUAL_SPACE = -1;
const SPACE = 32;
const BACKSLASH = 92;
const isBlank = (code: Code) => code === TAB || code === VIRTUAL_SPACE || code === SPACE;
const isLineEnd = (code: Code) => code === null || code < TAB;
const isAsciiPunctuation = (code: Code) =>
  code !== null && ((code >= 33 && code <= 47) || (code >= 58 && code <= 64) || (code >= 91 && code <= 96) || (code >= 123 && code <= 126));

/** A backslash before ASCII punctuation: the tree reads the punctuation alone. */
const characterEscape: Construct = {
  name: "noteCharacterEscape",
  tokenize(effects, ok, nok) {
    return (c) => {
      effects.enter("characterEscape");
      effects.enter("escapeMarker");
      effects.consume(c);
      effects.exit("escapeMarker");
      return (value: Code) => {
        if (!isAsciiPunctuation(value)) return nok(value);
        effects.enter("characterEscapeValue");
        effects.consume(value);
        effects.exit("characterEscapeValue");
        effects.exit("characterEscape");
        return ok;
      };
    };
  },
};

// Token names of this dialect, which micromark's own list of names does not know.
type TokenType = Token["type"];
const tok = (name: string) => name as TokenType;

type Temporary = Token & { _open?: boolean; _close?: boolean };

/**
 * A span whose runs pair up like strikethrough's, but without the flanking
 * test: a run of exactly `size` markers may open and close, and one without a
 * partner stays text ("a == b").
 */
function nestingSpan(span: MarkedSpan): Extension {
  const code = span.marker.charCodeAt(0);
  const temporary = tok(`${span.element}SequenceTemporary`);
  const sequence = tok(`${span.element}Sequence`);

  const resolve: Resolver = (events, context) => {
    for (let index = 0; index < events.length; index++) {
      const close = events[index][1] as Temporary;
      if (events[index][0] !== "enter" || close.type !== temporary || !close._close) continue;
      let open = index;
      while (open--) {
        const opener = events[open][1] as Temporary;
        if (events[open][0] !== "exit" || opener.type !== temporary || !opener._open) continue;
        close.type = sequence;
        opener.type = sequence;
        const whole: Token = { type: tok(span.element), start: { ...opener.start }, end: { ...close.end } };
        const text: Token = { type: tok(`${span.element}Text`), start: { ...opener.end }, end: { ...close.start } };
        const next: Event[] = [
          ["enter", whole, context],
          ["enter", opener, context],
          ["exit", opener, context],
          ["enter", text, context],
        ];
        const inside = context.parser.constructs.insideSpan.null;
        if (inside) splice(next, next.length, 0, resolveAll(inside, events.slice(open + 1, index), context));
        splice(next, next.length, 0, [
          ["exit", text, context],
          ["enter", close, context],
          ["exit", close, context],
          ["exit", whole, context],
        ]);
        splice(events, open - 1, index - open + 3, next);
        index = open + next.length - 2;
        break;
      }
    }
    for (const event of events) if (event[1].type === temporary) event[1].type = tok("data");
    return events;
  };

  const tokenize: Tokenizer = function (this: TokenizeContext, effects, ok, nok) {
    const previous = this.previous;
    let size = 0;
    const more: State = (c) => {
      if (c === code) {
        if (size === span.size) return nok(c);
        effects.consume(c);
        size++;
        return more;
      }
      if (size < span.size) return nok(c);
      const token = effects.exit(temporary) as Temporary;
      token._open = true;
      token._close = true;
      return ok(c);
    };
    return (c) => {
      // A longer run ("=====") is plain text, wherever it starts.
      if (previous === code) return nok(c);
      effects.enter(temporary);
      return more(c);
    };
  };

  const construct: Construct = { name: span.element, tokenize, resolveAll: resolve };
  return { text: { [code]: construct }, insideSpan: { null: [construct] }, attentionMarkers: { null: [code] } };
}

/**
 * A span of plain text up to the next marker: one marker, then at least one
 * character that is neither a blank nor a line end, then the marker. A
 * backslash takes the character after it along, so "\~" does not close it.
 */
function plainSpan(span: MarkedSpan): Extension {
  const code = span.marker.charCodeAt(0);
  const type = tok(span.element);
  const sequence = tok(`${span.element}Sequence`);
  const text = tok(`${span.element}Text`);
  const tokenize: Tokenizer = function (effects, ok, nok) {
    const closeMarker: State = (c) => {
      effects.enter(sequence);
      effects.consume(c);
      effects.exit(sequence);
      effects.exit(type);
      return ok;
    };
    const inside: State = (c) => {
      if (c === code) {
        effects.exit(text);
        return closeMarker(c);
      }
      if (isLineEnd(c) || isBlank(c)) return nok(c);
      if (c === BACKSLASH) return effects.attempt(characterEscape, inside, backslash)(c);
      effects.enter("data");
      effects.consume(c);
      effects.exit("data");
      return inside;
    };
    // A backslash before anything but punctuation is text, and takes the character after it along, a blank too.
    const backslash: State = (c) => {
      effects.enter("data");
      effects.consume(c);
      effects.exit("data");
      return (next: Code) => {
        if (isLineEnd(next)) return inside(next);
        effects.enter("data");
        effects.consume(next);
        effects.exit("data");
        return inside;
      };
    };
    return (c) => {
      effects.enter(type);
      effects.enter(sequence);
      effects.consume(c);
      effects.exit(sequence);
      return (next: Code) => {
        if (next === code) return nok(next);
        effects.enter(text);
        return inside(next);
      };
    };
  };
  return { text: { [code]: { name: span.element, tokenize, add: "before" } } };
}

/**
 * A line indented as code right under a table is one more row of it, as a
 * line with less indent is: only a blank line or another block ends a table,
 * and an indented code block cannot start there.
 */
const indentedTableRow: Construct = {
  name: "indentedTableRow",
  // Before the indented-code construct, so a row under a table is tried first.
  add: "before",
  tokenize(effects, ok, nok) {
    const table = () => [this.parser.constructs.flow.null ?? []].flat().find((c) => c.name === "table");
    let events = this.events.length;
    while (events-- && ["lineEnding", "linePrefix"].includes(this.events[events][1].type));
    const tail: string | null = events >= 0 ? this.events[events][1].type : null;
    const prefix: State = (c) => {
      if (isBlank(c)) {
        effects.consume(c);
        return prefix;
      }
      effects.exit("linePrefix");
      const row = table();
      if (isLineEnd(c) || !row) return nok(c);
      return effects.attempt(row, ok, nok)(c);
    };
    return (c) => {
      if ((tail !== "tableRow" && tail !== "tableHead") || this.parser.lazy[this.now().line]) return nok(c);
      effects.enter("linePrefix");
      return prefix(c);
    };
  },
};

function noteSyntax(): Extension[] {
  const spans = NOTE_SPANS.filter((s) => s.element !== "del").map((s) => (s.nests ? nestingSpan(s) : plainSpan(s)));
  const blocks: Extension = {
    flowInitial: { [TAB]: indentedTableRow, [VIRTUAL_SPACE]: indentedTableRow, [SPACE]: indentedTableRow },
  };
  if (!SETEXT_HEADINGS) blocks.disable = { null: ["setextUnderline"] };
  return [...spans, blocks];
}

function noteFromMarkdown(): FromMarkdownExtension {
  const enter: FromMarkdownExtension["enter"] = {};
  const exit: FromMarkdownExtension["exit"] = {};
  for (const span of NOTE_SPANS) {
    if (span.element === "del") continue;
    enter[span.element] = function (token) {
      this.enter({ type: span.node.toLowerCase(), data: { hName: span.element }, children: [] } as never, token);
    };
    exit[span.element] = function (token) {
      this.exit(token);
    };
  }
  return { enter, exit };
}

/** The note dialect for a remark processor, after remark-gfm. */
export function remarkNoteDialect(this: Processor) {
  const data = this.data() as { micromarkExtensions?: Extension[]; fromMarkdownExtensions?: FromMarkdownExtension[] };
  (data.micromarkExtensions ??= []).push(...noteSyntax());
  (data.fromMarkdownExtensions ??= []).push(noteFromMarkdown());
}

/** A remark processor that reads notes in their dialect. */
export const noteParser = () => unified().use(remarkParse).use(remarkGfm, { singleTilde: false }).use(remarkNoteDialect);
