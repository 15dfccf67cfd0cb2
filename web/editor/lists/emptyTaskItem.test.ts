import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type Transaction } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownSupport } from "../syntax/markdownSupport";
import { endEmptyTaskItem } from "./emptyTaskItem";

/** The text after Enter at "|", or null when the command declines. */
function enter(marked: string): string | null {
  const pos = marked.indexOf("|");
  const state = EditorState.create({
    doc: marked.replace("|", ""),
    selection: EditorSelection.cursor(pos),
    extensions: markdownSupport([]),
  });
  ensureSyntaxTree(state, state.doc.length, 5000);
  let out: Transaction | null = null;
  if (!endEmptyTaskItem({ state, dispatch: (tr) => (out = tr) })) return null;
  const tr = out as unknown as Transaction;
  const doc = tr.state.doc.toString();
  const head = tr.state.selection.main.head;
  return doc.slice(0, head) + "|" + doc.slice(head);
}

describe("Enter on an empty task item", () => {
  it.each<[string, string, string | null]>([
    ["a nested one after a sibling steps out to the parent list", "- [ ] a\n    - [ ] b\n    - [ ] |", "- [ ] a\n    - [ ] b\n- [ ] |"],
    ["a nested one right under its parent steps out", "- [x] a\n    - [ ] |", "- [x] a\n- [ ] |"],
    ["a checked empty one steps out too", "- [ ] a\n    - [x] |", "- [ ] a\n- [ ] |"],
    ["under an ordered parent it gets the next number", "1. a\n    - [ ] b\n    - [ ] |", "1. a\n    - [ ] b\n2. |"],
    ["under a plain bullet it becomes a plain bullet", "- a\n    - [ ] b\n    - [ ] |", "- a\n    - [ ] b\n- |"],
    ["three levels deep it steps out one level", "- [ ] a\n    - [ ] b\n        - [ ] |", "- [ ] a\n    - [ ] b\n    - [ ] |"],
    ["at the top level it ends the list", "- [ ] a\n- [ ] |", "- [ ] a\n|"],
    ["a tab-indented one steps out", "- [ ] a\n\t- [ ] |", "- [ ] a\n- [ ] |"],
    ["a task with text is left to list continuation", "- [ ] a\n    - [ ] b|", null],
    ["an empty bullet is left to list continuation", "- a\n    - |", null],
    ["inside fenced code it is code", "```\n    - [ ] |\n```", null],
  ])("%s", (_name, before, after) => {
    expect(enter(before)).toBe(after);
  });
});
