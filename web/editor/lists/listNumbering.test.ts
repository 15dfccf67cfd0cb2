import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { fixListNumbering } from "./listNumbering";
import { markdownSupport } from "../syntax/markdownSupport";

function fix(doc: string): string | null {
  const state = EditorState.create({ doc, extensions: [markdownSupport([])] });
  const changes = fixListNumbering(state);
  return changes ? changes.apply(state.doc).toString() : null;
}

describe("list numbering repair", () => {
  it.each([
    ["a top-level list keeps its first number", "3. a\n3. b\n3. c\n", "3. a\n4. b\n5. c\n"],
    ["a nested list counts from 1", "1. a\n   5. x\n   6. y\n2. b\n", "1. a\n   1. x\n   2. y\n2. b\n"],
    ["leading zeros are rewritten", "01. a\n2. b\n", "1. a\n2. b\n"],
    ["parentheses are kept", "1) a\n1) b\n", "1) a\n2) b\n"],
    ["a numbered line glued to a paragraph becomes a list", "Intro\n2. item\n3. more\n", "Intro\n\n2. item\n3. more\n"],
    ["inside an item a glued line starts a nested list", "1. a\n   text\n   4. x\n", "1. a\n   text\n   1. x\n"],
    ["code blocks are left alone", "```\n3. a\n3. b\n```\n", null],
    ["lists in block quotes are renumbered", "> 1. a\n> 1. b\n", "> 1. a\n> 2. b\n"],
    ["a right list needs nothing", "1. a\n2. b\n", null],
  ])("%s", (_, doc, want) => {
    expect(fix(doc)).toBe(want);
  });
});
