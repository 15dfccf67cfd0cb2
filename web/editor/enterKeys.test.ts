import { insertNewlineAndIndent } from "@codemirror/commands";
import { insertNewlineContinueMarkup } from "@codemirror/lang-markdown";
import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type StateCommand, type Transaction } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { noteEnter } from "./enterKeys";
import { markdownSupport } from "./syntax/markdownSupport";

/** Enter as a note's keymaps run it: ours first, then the Markdown keymap's, then the plain one. */
const chain: StateCommand[] = [noteEnter, insertNewlineContinueMarkup, insertNewlineAndIndent];

function pressEnter(marked: string): string {
  const pos = marked.indexOf("|");
  const state = EditorState.create({ doc: marked.replace("|", ""), selection: EditorSelection.cursor(pos), extensions: markdownSupport([]) });
  ensureSyntaxTree(state, state.doc.length, 5000);
  let out: Transaction | null = null;
  const dispatch = (tr: Transaction) => (out = tr);
  if (!chain.some((run) => run({ state, dispatch }))) return marked;
  const next = (out as unknown as Transaction).state;
  const doc = next.doc.toString();
  return doc.slice(0, next.selection.main.head) + "|" + doc.slice(next.selection.main.head);
}

describe("Enter in a note", () => {
  it.each<[string, string, string]>([
    ["an empty nested task after a sibling leaves no blank line behind", "- [ ] a\n    - [ ] b\n    - [ ] |", "- [ ] a\n    - [ ] b\n- [ ] |"],
    ["an empty top-level task ends the list", "- [ ] a\n- [ ] b\n- [ ] |", "- [ ] a\n- [ ] b\n|"],
    ["a task with text continues the list", "- [ ] a|", "- [ ] a\n- [ ] |"],
    ["a line at the fence's column in a block keeps that column", "```\n    x\n|", "```\n    x\n\n|"],
  ])("%s", (_name, before, after) => {
    expect(pressEnter(before)).toBe(after);
  });
});
