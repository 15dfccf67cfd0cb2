import { describe, expect, it } from "vitest";
import { splitTableRow, tableRowSpans } from "./tableRow";

describe("a table row cut into cells", () => {
  it.each([
    ["outer bars", "| a | b |", ["a", "b"]],
    ["no outer bars", "a | b", ["a", "b"]],
    ["an escaped bar", "| c \\| d | e |", ["c | d", "e"]],
    ["an escaped backslash, then a bar", "| c \\\\| d |", ["c \\\\", "d"]],
    ["an escaped bar at the row's end", "| a | b \\|", ["a", "b |"]],
    ["tabs and a carriage return", "|\ta\t|\tb\t|\r", ["a", "b"]],
    ["an empty row", "|", [""]],
  ])("%s", (_n, row, cells) => {
    expect(splitTableRow(row)).toEqual(cells);
  });

  it("gives each cell's place in the row", () => {
    const row = "  | ab | \\|c |";
    expect(tableRowSpans(row).map((s) => row.slice(s.from, s.to))).toEqual(["ab", "\\|c"]);
  });
});
