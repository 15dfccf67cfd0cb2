import { EditorSelection, EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { indentOrderedList } from "./listIndent";

function run(doc: string, from: number, to: number, dir: 1 | -1, readOnly = false): string | null {
  const state = EditorState.create({
    doc,
    selection: EditorSelection.single(from, to),
    extensions: readOnly ? EditorState.readOnly.of(true) : [],
  });
  const spec = indentOrderedList(state, dir);
  if (spec === null) return null;
  return spec.changes ? state.update(spec).state.doc.toString() : doc;
}

const at = (doc: string, line: number) => doc.split("\n").slice(0, line - 1).join("\n").length + (line > 1 ? 1 : 0);

describe("ordered list indentation", () => {
  const two = "1. a\n2. b";
  it.each<[string, string, number, number, 1 | -1, string | null]>([
    ["Tab on the second item renumbers it 1", two, at(two, 2), at(two, 2), 1, "1. a\n    1. b"],
    ["Shift+Tab gives it back its number", "1. a\n    1. b", 10, 10, -1, "1. a\n2. b"],
    ["Shift+Tab on an unindented item changes nothing", two, 0, 0, -1, two],
    ["bullets are left to the plain indent", "- a\n- b", 0, 7, 1, null],
    ["a selection ending at a line start leaves that line", "x\n1. a\n2. b\n3. c", 2, 12, 1, "x\n    1. a\n    2. b\n3. c"],
    ["tabs count four columns and become spaces", "1. a\n\t2. b", 6, 6, -1, "1. a\n2. b"],
    ["after a bullet at the same depth it counts from 1", "- a\n    - b\n3. c", 14, 14, 1, "- a\n    - b\n    1. c"],
  ])("%s", (_n, doc, from, to, dir, expected) => {
    expect(run(doc, from, to, dir)).toBe(expected);
  });

  it("declines in a read-only editor", () => {
    expect(run(two, at(two, 2), at(two, 2), 1, true)).toBeNull();
  });
});
