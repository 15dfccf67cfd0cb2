// DBML (database schema descriptions) colouring: a line tokenizer that tracks
// which kind of "{" block it is in, so a column's name and type, an enum's
// values and settings in brackets get their own colours.
import { LanguageSupport, StreamLanguage, type StreamParser, type StringStream } from "@codemirror/language";

type BlockKind = "table" | "enum" | "indexes" | "other";

export interface DbmlState {
  inBlockComment: boolean;
  inTripleString: boolean;
  blocks: BlockKind[];
  pending: BlockKind | null;
  settings: number;
  expectName: boolean;
  lineNames: number;
}

const BLOCK_WORDS = new Set(["project", "table", "enum", "ref", "tablegroup", "tablepartial", "records"]);
const SETTINGS_WORDS = new Set([
  "pk", "primary", "key", "increment", "not", "unique", "default", "ref", "note", "name", "type",
  "delete", "update", "cascade", "restrict", "set", "no", "action", "headercolor", "color",
]);
const CONSTANTS = new Set(["null", "true", "false"]);

function quoted(stream: StringStream, quote: string): void {
  let escaped = false;
  while (!stream.eol()) {
    const c = stream.next();
    if (escaped) escaped = false;
    else if (c === "\\") escaped = true;
    else if (c === quote) return;
  }
}

function innermost(state: DbmlState): BlockKind | null {
  return state.blocks.length > 0 ? state.blocks[state.blocks.length - 1] : null;
}

function nameStyle(state: DbmlState): string {
  const before = state.lineNames;
  state.lineNames++;
  if (state.expectName) {
    state.expectName = false;
    return "variableName.definition";
  }
  const block = innermost(state);
  if (block === "table") return before === 0 ? "propertyName" : before === 1 ? "typeName" : "variableName";
  if (block === "enum" && before === 0) return "propertyName";
  return "variableName";
}

export const dbmlParser: StreamParser<DbmlState> = {
  name: "dbml",
  startState: () => ({
    inBlockComment: false,
    inTripleString: false,
    blocks: [],
    pending: null,
    settings: 0,
    expectName: false,
    lineNames: 0,
  }),
  copyState: (s) => ({ ...s, blocks: [...s.blocks] }),
  token(stream, state) {
    if (state.inBlockComment) {
      if (stream.skipTo("*/")) {
        stream.pos += 2;
        state.inBlockComment = false;
      } else stream.skipToEnd();
      return "comment";
    }
    if (state.inTripleString) {
      if (stream.skipTo("'''")) {
        stream.pos += 3;
        state.inTripleString = false;
      } else stream.skipToEnd();
      return "string";
    }
    if (stream.sol()) {
      state.lineNames = 0;
      state.settings = 0;
    }
    if (stream.eatSpace()) return null;
    if (stream.match("//")) {
      stream.skipToEnd();
      return "comment";
    }
    if (stream.match("/*")) {
      state.inBlockComment = true;
      return "comment";
    }
    if (stream.match("'''")) {
      state.inTripleString = true;
      return "string";
    }
    const c = stream.peek()!;
    if (c === "'" || c === '"' || c === "`") {
      stream.next();
      quoted(stream, c);
      if (c === "'") return "string";
      if (c === "`") return "string.special";
      return nameStyle(state);
    }
    if (stream.match(/^#[0-9a-fA-F]{3,8}\b/)) return "atom";
    if (stream.match(/^-?\d+(\.\d+)?/)) return "number";
    if (c === "{") {
      stream.next();
      state.blocks.push(state.pending ?? "other");
      state.pending = null;
      state.expectName = false;
      return "brace";
    }
    if (c === "}") {
      stream.next();
      state.blocks.pop();
      return "brace";
    }
    if (c === "[") {
      stream.next();
      state.settings++;
      state.expectName = false;
      return "squareBracket";
    }
    if (c === "]") {
      stream.next();
      state.settings = Math.max(0, state.settings - 1);
      return "squareBracket";
    }
    if (c === "(" || c === ")") {
      stream.next();
      return "paren";
    }
    if (stream.match("<>") || stream.match(/^[<>-]/)) return "operator";
    if (c === ":" || c === "," || c === ".") {
      stream.next();
      if (c === ":") state.expectName = false;
      return "punctuation";
    }
    const word = stream.match(/^[A-Za-z_]\w*/) as RegExpMatchArray | null;
    if (word) return wordStyle(word[0].toLowerCase(), stream, state);
    stream.next();
    return null;
  },
  languageData: {
    commentTokens: { line: "//", block: { open: "/*", close: "*/" } },
    closeBrackets: { brackets: ["(", "[", "{", "'", '"', "`"] },
  },
};

function wordStyle(w: string, stream: StringStream, state: DbmlState): string {
  if (state.settings > 0) {
    if (CONSTANTS.has(w)) return "atom";
    return SETTINGS_WORDS.has(w) ? "keyword" : "variableName";
  }
  if (w === "as") {
    state.expectName = true;
    return "keyword";
  }
  if (state.expectName) {
    state.expectName = false;
    state.lineNames++;
    return "variableName.definition";
  }
  if (state.blocks.length === 0 && BLOCK_WORDS.has(w)) {
    state.expectName = true;
    state.pending = w === "table" || w === "tablepartial" ? "table" : w === "enum" ? "enum" : "other";
    return "keyword";
  }
  if (w === "note" && state.lineNames === 0 && stream.match(/^\s*[:{]/, false)) {
    state.lineNames++;
    state.pending = "other";
    return "keyword";
  }
  if (w === "indexes" && state.lineNames === 0 && innermost(state) === "table" && stream.match(/^\s*\{/, false)) {
    state.lineNames++;
    state.pending = "indexes";
    return "keyword";
  }
  if (CONSTANTS.has(w)) return "atom";
  return nameStyle(state);
}

export const dbmlLanguage = StreamLanguage.define(dbmlParser);

export function dbml(): LanguageSupport {
  return new LanguageSupport(dbmlLanguage);
}
