import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownSupport } from "../syntax/markdownSupport";
import { findTables, tableField, tableRangesIn } from "./tableField";
import { cellEditAnnotation } from "./tableLocation";

const TABLE = "| a | b |\n| --- | --- |\n| 1 | 2 |";

function stateOf(doc: string, caret = doc.length): EditorState {
  const state = EditorState.create({
    doc,
    selection: EditorSelection.cursor(caret),
    extensions: [markdownSupport([]), tableField(true, () => null)],
  });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state.update({}).state;
}

const drawn = (s: EditorState) => tableRangesIn(s, 0, s.doc.length).map((r) => s.sliceDoc(r.from, r.to));

function step(s: EditorState, spec: TransactionSpec): EditorState {
  const next = s.update(spec).state;
  ensureSyntaxTree(next, next.doc.length, 5000);
  return next.update({}).state;
}

describe("tables of a note", () => {
  it.each([
    ["a table with following pipe lines", `x\n\n${TABLE}\nmore | text\n\nend`, [`${TABLE}\nmore | text`]],
    ["no delimiter line, no table", "| a |\n| b |\n\nend", []],
    ["a table inside fenced code is code", "```\n" + TABLE + "\n```\nend", []],
    ["two tables", `${TABLE}\n\n${TABLE}\n\nend`, [TABLE, TABLE]],
    ["a table inside a quote", "> | a | b |\n> | --- | --- |\n> | c \\| d | e |\n\nend", ["> | a | b |\n> | --- | --- |\n> | c \\| d | e |"]],
    ["a row indented as code under a table", `${TABLE}\n    | 3 | 4 |\n\nend`, [`${TABLE}\n    | 3 | 4 |`]],
  ])("%s", (_n, doc, tables) => {
    expect(findTables(stateOf(doc)).map((t) => t.text)).toEqual(tables);
  });

  it("a note that opens with a table draws it, though the caret starts in it", () => {
    const s = stateOf(`${TABLE}\n\nend`, 0);
    expect(drawn(s)).toEqual([TABLE]);
  });

  it("a table typed by hand stays text while the caret is in it, and is drawn once the caret leaves", () => {
    let s = stateOf("intro\n\n");
    const type = (text: string) => {
      for (const ch of text)
        s = step(s, { changes: { from: s.doc.length, insert: ch }, selection: { anchor: s.doc.length + 1 }, userEvent: "input.type" });
    };
    type(TABLE);
    expect(drawn(s)).toEqual([]);
    type("\n\nafter");
    expect(drawn(s)).toEqual([TABLE]);
    s = step(s, { selection: { anchor: 10 } });
    expect(drawn(s)).toEqual([TABLE]);
  });

  it.each([
    ["text right below a table is one of its rows", `${TABLE}\nmore text\n\nend`, `${TABLE}\nmore text`],
    ["a heading right below a table ends it", `${TABLE}\n# Title\n\nend`, TABLE],
    ["a blank line ends it", `${TABLE}\n\nmore | text`, TABLE],
  ])("%s, as the parser and the exports read it", (_n, doc, table) => {
    expect(drawn(stateOf(doc))).toEqual([table]);
  });

  it("an edit two lines below a table's last pipe keeps the table whole", () => {
    let s = stateOf(`${TABLE}\nmore\nand more\n\nend`);
    const at = s.doc.toString().indexOf("and more") + 3;
    s = step(s, { changes: { from: at, insert: "x" } });
    expect(drawn(s)).toEqual([`${TABLE}\nmore\nandx more`]);
  });

  it("a fence opened above turns the table into code, and closing it brings the table back", () => {
    let s = stateOf(`top\n\n${TABLE}\n\nend`);
    expect(drawn(s)).toEqual([TABLE]);
    s = step(s, { changes: { from: 0, insert: "```\n" }, selection: { anchor: s.doc.length + 4 } });
    expect(drawn(s)).toEqual([]);
    s = step(s, { changes: { from: 0, to: 4 }, selection: { anchor: s.doc.length - 4 } });
    expect(drawn(s)).toEqual([TABLE]);
  });

  it("an HTML comment opened above turns every table below it into the comment's text", () => {
    let s = stateOf(`top\n\n${TABLE}\n\nmiddle\n\n${TABLE}\n\nend`);
    expect(drawn(s)).toEqual([TABLE, TABLE]);
    s = step(s, { changes: { from: 0, insert: "<!--\n" }, selection: { anchor: 2 } });
    expect(drawn(s)).toEqual([]);
  });

  it("a cell's own edit keeps the widget and follows the new text", () => {
    let s = stateOf(`${TABLE}\n\nend`);
    const before = tableRangesIn(s, 0, s.doc.length);
    const at = s.doc.toString().indexOf("2 |");
    s = step(s, { changes: { from: at, to: at + 1, insert: "22" }, annotations: cellEditAnnotation.of(true) });
    expect(drawn(s)).toEqual([TABLE.replace("2 |", "22 |")]);
    expect(tableRangesIn(s, 0, s.doc.length)[0].from).toBe(before[0].from);
  });

  it("a cell's edit at the very end of a row without its closing pipe stays in the table", () => {
    const doc = "| a | b |\n| --- | --- |\n| 1 | 2\n\nend";
    let s = stateOf(doc);
    const at = doc.indexOf("2\n") + 1;
    s = step(s, { changes: { from: at, insert: "3" }, annotations: cellEditAnnotation.of(true) });
    expect(drawn(s)).toEqual(["| a | b |\n| --- | --- |\n| 1 | 23"]);
  });

  it("an edit far from a table leaves it drawn", () => {
    let s = stateOf(`${TABLE}\n\nend`);
    s = step(s, { changes: { from: s.doc.length, insert: " more" }, selection: { anchor: s.doc.length + 5 } });
    expect(drawn(s)).toEqual([TABLE]);
  });
});
