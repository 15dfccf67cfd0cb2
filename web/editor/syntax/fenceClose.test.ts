import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState, type Transaction } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownSupport } from "./markdownSupport";
import { enterAtFenceIndent, fenceToOpeningIndent } from "./fenceClose";

function stateAt(marked: string): EditorState {
  const pos = marked.indexOf("|");
  const state = EditorState.create({
    doc: marked.replace("|", ""),
    selection: EditorSelection.cursor(pos),
    extensions: [markdownSupport([]), fenceToOpeningIndent],
  });
  ensureSyntaxTree(state, state.doc.length, 5000);
  return state;
}

const show = (state: EditorState) => {
  const doc = state.doc.toString();
  const head = state.selection.main.head;
  return doc.slice(0, head) + "|" + doc.slice(head);
};

function enter(marked: string): string | null {
  const state = stateAt(marked);
  let out: Transaction | null = null;
  if (!enterAtFenceIndent({ state, dispatch: (tr) => (out = tr) })) return null;
  return show((out as unknown as Transaction).state);
}

/** Types `text` one character at a time, as keys do. */
function type(marked: string, text: string): string {
  let state = stateAt(marked);
  for (const ch of text) {
    const head = state.selection.main.head;
    state = state.update({ changes: { from: head, insert: ch }, selection: EditorSelection.cursor(head + 1), userEvent: "input.type" }).state;
    ensureSyntaxTree(state, state.doc.length, 5000);
  }
  return show(state);
}

const py = "```python\ndef f():\n    return 1\n";

describe("closing a fence after indented code", () => {
  it.each<[string, string, string | null]>([
    ["Enter on an empty line in the block stays at the fence's column", `${py}|`, `${py}\n|`],
    ["in a list item the fence's own indentation is kept", "- a\n\n  ```\n      x\n  |", "- a\n\n  ```\n      x\n  \n  |"],
    ["a line with the code's indentation is left to the language", `${py}    |`, null],
    ["outside a block Enter is not ours", "text\n|", null],
  ])("Enter: %s", (_name, before, after) => {
    expect(enter(before)).toBe(after);
  });

  it.each<[string, string, string, string]>([
    ["a fence typed at the code's indentation moves to the fence's", `${py}    |`, "```", `${py}\`\`\`|`],
    ["a tilde block closes with tildes only", "~~~\n    x\n    |", "~~~", "~~~\n    x\n~~~|"],
    ["backticks inside a tilde block stay code", "~~~\n    x\n    |", "```", "~~~\n    x\n    ```|"],
    ["a shorter fence than the opening one stays code", "````\n    x\n    |", "```", "````\n    x\n    ```|"],
    ["a fence in a list item goes to the item's fence column", "- a\n\n  ```\n      x\n      |", "```", "- a\n\n  ```\n      x\n  ```|"],
  ])("typing: %s", (_name, before, typed, after) => {
    expect(type(before, typed)).toBe(after);
  });

  it("the block is closed afterwards", () => {
    const text = type(`${py}    |`, "```").replace("|", "") + "\n\nafter";
    const state = EditorState.create({ doc: text, extensions: markdownSupport([]) });
    const tree = ensureSyntaxTree(state, state.doc.length, 5000)!;
    expect(tree.resolveInner(text.indexOf("after"), 1).name).not.toBe("CodeText");
    let inCode = false;
    for (let n: { name: string; parent: unknown } | null = tree.resolveInner(text.indexOf("after"), 1); n; n = n.parent as typeof n)
      if (n.name === "FencedCode") inCode = true;
    expect(inCode).toBe(false);
  });
});
