import { StringStream } from "@codemirror/language";
import { describe, expect, it } from "vitest";
import { dbmlParser, type DbmlState } from "./dbml";

/** Each line's tokens as [text, style] pairs, white space left out. */
function tokens(text: string): [string, string | null][][] {
  const state: DbmlState = dbmlParser.startState!(4);
  return text.split("\n").map((line) => {
    const out: [string, string | null][] = [];
    const stream = new StringStream(line, 4, 2);
    while (!stream.eol()) {
      const style = dbmlParser.token(stream, state);
      const piece = stream.current();
      if (piece.trim()) out.push([piece, style]);
      stream.start = stream.pos;
    }
    return out;
  });
}

const styleOf = (text: string, line: number, piece: string) =>
  tokens(text)[line].find(([t]) => t === piece)?.[1];

describe("DBML tokens", () => {
  const table = 'Table users as U {\n  id integer [pk, not null, note: \'x\']\n  name "varchar(20)" [default: null]\n}';
  it.each<[string, string, number, string, string | null]>([
    ["table keyword", table, 0, "Table", "keyword"],
    ["table name", table, 0, "users", "variableName.definition"],
    ["alias", table, 0, "U", "variableName.definition"],
    ["as", table, 0, "as", "keyword"],
    ["column", table, 1, "id", "propertyName"],
    ["column type", table, 1, "integer", "typeName"],
    ["pk in settings", table, 1, "pk", "keyword"],
    ["not in settings", table, 1, "not", "keyword"],
    ["null in settings", table, 1, "null", "atom"],
    ["note string", table, 1, "'x'", "string"],
    ["quoted type", table, 2, '"varchar(20)"', "typeName"],
    ["enum value", "enum status {\n  active\n}", 1, "active", "propertyName"],
    ["colour", "Table t [headercolor: #3a3] {\n}", 0, "#3a3", "atom"],
    ["not a colour", "Table t [headercolor: #xyz] {\n}", 0, "xyz", "variableName"],
    ["number", "Table t {\n  n int [default: -1.5]\n}", 1, "-1.5", "number"],
    ["ref operator", "Ref: a.b > c.d", 0, ">", "operator"],
    ["back quotes", "Table t {\n  d int [default: `now()`]\n}", 1, "`now()`", "string.special"],
    ["indexes", "Table t {\n  indexes {\n  (a, b) [unique]\n  }\n}", 1, "indexes", "keyword"],
    ["note block", "Table t {\n  Note: 'hi'\n}", 1, "Note", "keyword"],
    ["line comment", "// hello { world", 0, "// hello { world", "comment"],
  ])("%s", (_n, text, line, piece, style) => {
    expect(styleOf(text, line, piece)).toBe(style);
  });

  it("a block comment stays a comment on every line until it ends", () => {
    const t = tokens("/* one\ntwo Table\nthree */ Table x");
    expect(t[0]).toEqual([["/*", "comment"], [" one", "comment"]]);
    expect(t[1]).toEqual([["two Table", "comment"]]);
    expect(t[2][0]).toEqual(["three */", "comment"]);
    expect(t[2][1]).toEqual(["Table", "keyword"]);
  });

  it("a triple-quoted note spans lines", () => {
    const t = tokens("Note '''\nsome Table text\n'''");
    expect(t[1]).toEqual([["some Table text", "string"]]);
  });

  it("a lone } leaves the stack empty and block words work again", () => {
    expect(styleOf("}\nTable x {", 1, "Table")).toBe("keyword");
  });
});
