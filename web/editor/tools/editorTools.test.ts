import { json } from "@codemirror/lang-json";
import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { readStoredFontSize } from "./fontZoom";
import { computeFoldRanges, foldRoleOf } from "./foldGuideGutter";
import { rectangleRanges } from "./rectangularSelectionKeys";

describe("stored font size", () => {
  it.each<[string | null, number]>([
    [null, 15], ["9", 15], ["29", 15], ["abc", 15], ["12.6", 13], ["10", 10], ["28", 28], ["", 15],
  ])("%j reads as %d", (raw, size) => expect(readStoredFontSize(raw)).toBe(size));
});

describe("rectangle ranges", () => {
  const doc = "abcdefgh\nab\nabcdefgh\n\tx";
  const state = EditorState.create({ doc, extensions: EditorState.tabSize.of(4) });
  const texts = (a: [number, number], h: [number, number]) =>
    rectangleRanges(state, { line: a[0], col: a[1] }, { line: h[0], col: h[1] }).map((r) => [r.from, r.to]);
  it.each<[string, [number, number], [number, number], number[][]]>([
    ["three carets in column 4, the short line's at its end", [1, 4], [3, 4], [[4, 4], [11, 11], [16, 16]]],
    ["a block of two columns", [1, 2], [3, 4], [[2, 4], [11, 11], [14, 16]]],
    ["tabs count to the tab stop", [3, 4], [4, 5], [[16, 17], [22, 23]]],
    ["upward from the anchor", [3, 1], [1, 1], [[1, 1], [10, 10], [13, 13]]],
  ])("%s", (_n, a, h, want) => expect(texts(a, h)).toEqual(want));
  it("keeps the selection's shape", () => {
    expect(EditorSelection.create(rectangleRanges(state, { line: 1, col: 0 }, { line: 2, col: 1 })).ranges.length).toBe(2);
  });
});

describe("fold guides", () => {
  const doc = '{\n  "a": [\n    1,\n    2\n  ],\n  "b": 3\n}';
  const state = EditorState.create({ doc, extensions: json() });
  it("finds the blocks and gives each line its role", async () => {
    const { ensureSyntaxTree } = await import("@codemirror/language");
    ensureSyntaxTree(state, state.doc.length, 1000);
    const ranges = computeFoldRanges(state, 7);
    expect(ranges.map((r) => [r.startLine, r.endLine])).toEqual([[1, 7], [2, 5]]);
    expect([1, 2, 3, 4, 5, 6, 7].map((n) => foldRoleOf(ranges, n, false))).toEqual([
      "start-open", "start-open", "body", "body", "end", "body", "end",
    ]);
    expect(foldRoleOf(ranges, 2, true)).toBe("start-closed");
    expect(foldRoleOf([], 1, false)).toBeNull();
  });
});
