import { describe, expect, it } from "vitest";
import {
  addTableColumn,
  addTableRow,
  cellSourceToText,
  cellTextToSource,
  deleteTableColumn,
  deleteTableRow,
  moveTableColumn,
  parseTable,
  parseTableWithOffsets,
  renderedToSourceOffsets,
  serializeTable,
  splitTableCells,
  tableIndent,
} from "./tableModel";

describe("table parsing", () => {
  it.each([
    ["plain row", "| a | b |", ["a", "b"]],
    ["no outer pipes", "a | b", ["a", "b"]],
    ["escaped pipe stays in the cell", "| a \\| b | c |", ["a | b", "c"]],
    ["other backslashes stay", "| a\\*b |", ["a\\*b"]],
    ["empty cells", "|  | x |", ["", "x"]],
    ["an escaped backslash before a bar ends the cell", "| a \\\\| b |", ["a \\\\", "b"]],
    ["an escaped backslash before the closing bar", "| a | b \\\\|", ["a", "b \\\\"]],
    ["a row of a quoted table", "> | a \\| b | c |", ["a | b", "c"]],
    ["a row of a table in a quote in a quote", "> > | a | b |", ["a", "b"]],
  ])("%s", (_n, row, cells) => {
    expect(splitTableCells(row)).toEqual(cells);
  });

  it("reads header, alignment and rows, skipping blank lines", () => {
    expect(parseTable("| h1 | h2 | h3 | h4 |\n| :-: | --: | :-- | - |\n\n| 1 | 2 |")).toEqual({
      header: ["h1", "h2", "h3", "h4"],
      align: ["center", "right", "left", ""],
      rows: [["1", "2"]],
    });
  });

  it.each([["one line", "| a |"], ["no delimiter line", "| a |\n| b |"], ["delimiter without -", "| a |\n| : |"]])(
    "refuses %s",
    (_n, text) => expect(parseTable(text)).toBeNull(),
  );

  it("gives raw cells with document offsets", () => {
    const t = parseTableWithOffsets("| a | b\\|c |\n|---|---|\n| x |", 10)!;
    expect(t.header).toEqual([
      { text: "a", from: 12, to: 13 },
      { text: "b\\|c", from: 16, to: 20 },
    ]);
    expect(t.rows).toEqual([[{ text: "x", from: 10 + 23 + 2, to: 10 + 23 + 3 }]]);
  });

  it("reads a table inside a quote, with cell offsets past the quote marks", () => {
    const text = "> | a | b |\n> |---|---|\n>\n> | c \\| d | e |";
    expect(parseTable(text)).toEqual({ header: ["a", "b"], align: ["", ""], rows: [["c | d", "e"]] });
    const t = parseTableWithOffsets(text, 0)!;
    expect(t.rows[0].map((c) => [c.text, text.slice(c.from, c.to)])).toEqual([
      ["c \\| d", "c \\| d"],
      ["e", "e"],
    ]);
    expect(tableIndent(text)).toBe("> ");
    expect(serializeTable(addTableRow(parseTable(text)!), tableIndent(text)).split("\n").every((l) => l.startsWith("> |"))).toBe(true);
  });
});

describe("table writing and structure", () => {
  const base = { header: ["A", "B"], align: ["", "right"] as ("" | "right")[], rows: [["1", "2"]] };

  it("writes escaped pipes and alignment", () => {
    expect(serializeTable({ header: ["a|b", "c"], align: ["center", "left"], rows: [["x"]] })).toBe(
      "| a\\|b | c |\n| :---: | :--- |\n| x |  |",
    );
  });

  it("round-trips through parse", () => {
    const text = "| A | B |\n| --- | ---: |\n| 1 \\| 2 |  |";
    expect(serializeTable(parseTable(text)!)).toBe(text);
  });

  it.each([
    ["a row longer than the header widens it when a row is added", (m: typeof base) => addTableRow(m), ["| A | B |  |", "| --- | ---: | --- |", "| 1 | 2 | 3 |", "| x | y |  |", "|  |  |  |"]],
    ["deleting a row keeps the long row's cells", (m: typeof base) => deleteTableRow(m, 1), ["| A | B |  |", "| --- | ---: | --- |", "| 1 | 2 | 3 |"]],
    ["moving a column keeps every cell", (m: typeof base) => moveTableColumn(m, 0, 2), ["| B |  | A |", "| ---: | --- | --- |", "| 2 | 3 | 1 |", "| y |  | x |"]],
  ])("%s", (_n, edit, lines) => {
    const model = { ...base, rows: [["1", "2", "3"], ["x", "y"]] };
    const out = serializeTable(edit(model));
    expect(out.split("\n").slice(0, lines.length)).toEqual(lines);
  });

  it("moves the first of three columns onto the third", () => {
    const m = moveTableColumn({ header: ["1", "2", "3"], align: ["", "", ""], rows: [["a", "b", "c"]] }, 0, 2);
    expect(m.header).toEqual(["2", "3", "1"]);
    expect(m.rows[0]).toEqual(["b", "c", "a"]);
  });

  it("adds a column titled Column and pads short rows", () => {
    expect(serializeTable(addTableColumn({ ...base, rows: [["1"]] }))).toBe("| A | B | Column |\n| --- | ---: | --- |\n| 1 |  |  |");
  });

  it("never deletes the only column; deleting another pads first", () => {
    const one = { header: ["A"], align: [""] as ""[], rows: [["1"]] };
    expect(deleteTableColumn(one, 0)).toBe(one);
    expect(deleteTableColumn({ ...base, rows: [["1"]] }, 0)).toEqual({ header: ["B"], align: ["right"], rows: [[""]] });
  });

  it.each([
    ["a table at the margin", "| A | B |\n| --- | ---: |\n| 1 | 2 |", ""],
    ["a table in a list item", "  | A | B |\n  | --- | ---: |\n  | 1 | 2 |", "  "],
    ["a table in a nested item, tab-indented", "\t\t| A | B |\n\t\t| --- | ---: |\n\t\t| 1 | 2 |", "\t\t"],
  ])("%s keeps its indentation on every line when a row is added", (_n, text, indent) => {
    expect(tableIndent(text)).toBe(indent);
    const lines = serializeTable(addTableRow(parseTable(text)!), tableIndent(text)).split("\n");
    expect(lines).toEqual([...text.split("\n"), indent + "|  |  |"]);
  });

  it("deleting the last data row leaves header and delimiter", () => {
    expect(serializeTable(deleteTableRow(base, 0))).toBe("| A | B |\n| --- | ---: |");
  });
});

describe("cell text in the cell editor", () => {
  it.each([
    ["a \\| b", "a | b"],
    ["one<br>two<BR/>three<br />four", "one\ntwo\nthree\nfour"],
  ])("%s reads as the editing text", (source, text) => expect(cellSourceToText(source)).toBe(text));

  it.each([
    ["a | b", "a \\| b"],
    ["one\r\ntwo\rthree\nfour", "one<br>two<br>three<br>four"],
  ])("%s is written back", (text, source) => expect(cellTextToSource(text)).toBe(source));

  it("maps rendered characters to the source, after the marks", () => {
    // "a **bc**" renders "a bc": a, space, b, c, then the end.
    expect(renderedToSourceOffsets("a **bc**")).toEqual([0, 1, 4, 5, 8]);
  });
});
