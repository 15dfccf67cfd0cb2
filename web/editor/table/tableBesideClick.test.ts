import { describe, expect, it } from "vitest";
import { cellBeside, type Box } from "./tableBesideClick";

const b = (left: number, right: number, top: number, bottom: number): Box => ({ left, right, top, bottom });
// Two columns (100..200, 200..300) over three rows 30 px high.
const rows = [0, 1, 2].map((i) => ({ box: b(100, 300, 30 * i, 30 * i + 30), cells: [b(100, 200, 30 * i, 30 * i + 30), b(200, 300, 30 * i, 30 * i + 30)] }));

describe("cellBeside", () => {
  it.each([
    ["right of the second row: its last cell, at the end", 500, 45, { row: 1, cell: 1, atEnd: true }],
    ["just right of the header", 305, 10, { row: 0, cell: 1, atEnd: true }],
    ["left of the last row: its first cell, at the start", 40, 80, { row: 2, cell: 0, atEnd: false }],
    ["on the first cell's padding", 150, 75, { row: 2, cell: 0, atEnd: true }],
    ["below the table: the last row", 350, 200, { row: 2, cell: 1, atEnd: true }],
    ["above the table: the header", 350, -20, { row: 0, cell: 1, atEnd: true }],
  ])("%s", (_name, x, y, want) => {
    expect(cellBeside(rows, x, y)).toEqual(want);
  });

  it("passes over rows without editable cells", () => {
    expect(cellBeside([{ box: b(0, 10, 0, 10), cells: [] }, ...rows.slice(2)], 500, 5)).toEqual({ row: 1, cell: 1, atEnd: true });
    expect(cellBeside([], 0, 0)).toBeNull();
  });
});
