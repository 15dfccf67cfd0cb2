import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { markdownSupport } from "../syntax/markdownSupport";
import { findMermaidBlocks, mermaidFenceStarts, updateFenceStarts } from "./mermaidWidget";

const parsed = (doc: string) => {
  const s = EditorState.create({ doc, extensions: [markdownSupport([])] });
  ensureSyntaxTree(s, s.doc.length, 5000);
  return s.update({}).state;
};

describe("mermaid blocks", () => {
  it.each([
    ["a block", "a\n\n```mermaid\ngraph TD\nA-->B\n```\n", [["graph TD\nA-->B"]]],
    ["upper-case name, tildes", "~~~Mermaid\nx\n~~~\n", [["x"]]],
    ["another language", "```js\nx\n```\n", []],
    ["a fence never closed", "```mermaid\nx\n", []],
    ["inside a quote the fence line is not one", "> ```mermaid\n> x\n> ```\n", []],
    ["the word in a paragraph", "mermaid\n\n```mermaid\n```\n", [[""]]],
    ["two blocks", "```mermaid\na\n```\n\ntext\n\n```mermaid\nb\n```\n", [["a"], ["b"]]],
  ])("%s", (_n, doc, codes) => {
    expect(findMermaidBlocks(parsed(doc)).map((b) => [b.code])).toEqual(codes);
  });

  it("keeps the fence lines up to date through edits, as a fresh reading of the note finds them", () => {
    // Typing must not walk the whole note; the kept list has to stay what a full scan gives.
    let s = EditorState.create({ doc: "intro\n\n```mermaid\ngraph TD\n```\n\ntext\n" });
    let starts = mermaidFenceStarts(s.doc);
    let seed = 11;
    const rand = (n: number) => (seed = (seed * 48271) % 2147483647) % n;
    const pieces = ["```mermaid", "\n", "x", "~~~ mermaid\n", "`", "", "\n```\n"];
    for (let i = 0; i < 400; i++) {
      const from = rand(s.doc.length + 1);
      const to = Math.min(s.doc.length, from + rand(5));
      const tr = s.update({ changes: { from, to, insert: pieces[rand(pieces.length)] } });
      starts = updateFenceStarts(starts, tr);
      s = tr.state;
      expect(starts).toEqual(mermaidFenceStarts(s.doc));
    }
  });
});
