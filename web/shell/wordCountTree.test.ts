import { EditorState, Text } from "@codemirror/state";
import { afterEach, describe, expect, it } from "vitest";
import { countWords, countWordsInTree, setWordSegmenterForTests } from "./wordCount";

const tree = (text: string) => Text.of(text.split("\n"));
// Enough lines that the tree has many leaves and branches, so fences and words meet node boundaries.
const filler = (n: number, word = "word") => Array.from({ length: n }, (_, i) => `${word} ${i} and more`).join("\n");

const texts: [string, string][] = [
  ["empty", ""],
  ["one line", "Hello brave new world"],
  ["long plain note", filler(3000)],
  ["a fence inside one leaf", "a b\n```js\nconst x = 1;\n```\nc d"],
  ["a fence across many leaves", `${filler(40)}\n\`\`\`\n${filler(200, "code")}\n\`\`\`\n${filler(40, "after")}`],
  ["fences opened and closed in the same line", `${filler(50)}\nfoo\`\`\`x y\`\`\`bar baz\n${filler(50)}`],
  ["an unclosed fence to the end", `${filler(70)}\n\`\`\`\n${filler(300, "tail")}`],
  ["an unclosed fence after a closed one", `${filler(70)}\n\`\`\`\nx\n\`\`\`\n${filler(70)}\n\`\`\`py\n${filler(90, "tail")}`],
  ["four and six backticks", `${filler(33)}\n\`\`\`\`\n${filler(33)}\n\`\`\`\`\`\`\n${filler(40)}`],
  ["a picture as data", `${filler(40)}\n![x](data:image/png;base64,AAAA+/==) caption words\n${filler(40)}`],
  ["a very long line", `${"word ".repeat(20000)}\n${filler(40)}`],
];

describe("the word count of a note's tree of lines", () => {
  afterEach(() => setWordSegmenterForTests(undefined));

  for (const segmenter of ["the platform's segmenter", "the fallback"]) {
    it.each(texts)(`equals the count of the whole text: %s (${segmenter})`, (_name, text) => {
      setWordSegmenterForTests(segmenter === "the fallback" ? null : undefined);
      expect(countWordsInTree(tree(text))).toBe(countWords(text));
    });
  }

  it.each(texts)("follows edits: %s", (_name, text) => {
    let state = EditorState.create({ doc: text });
    countWordsInTree(state.doc);
    const edits = [
      { from: Math.floor(text.length / 2), insert: " typed words" },
      { from: 0, insert: "```\n" },
      { from: Math.floor(text.length / 3), to: Math.floor(text.length / 3) + Math.min(5, text.length), insert: "" },
      { from: text.length, insert: "\n```\nend" },
    ];
    for (const e of edits) {
      const len = state.doc.length;
      state = state.update({ changes: { from: Math.min(e.from, len), to: e.to === undefined ? undefined : Math.min(e.to, len), insert: e.insert } }).state;
      expect(countWordsInTree(state.doc)).toBe(countWords(state.doc.toString()));
    }
  });

  it("counts only what an edit changed: an edit's version shares the counted nodes", () => {
    const seen: string[] = [];
    setWordSegmenterForTests({
      segment(t: string) {
        seen.push(t);
        return [...t.matchAll(/\S+/g)].map(() => ({ isWordLike: true }));
      },
    });
    let state = EditorState.create({ doc: filler(5000) });
    expect(countWordsInTree(state.doc)).toBe(countWords(state.doc.toString()));
    seen.length = 0;
    state = state.update({ changes: { from: state.doc.line(2500).to, insert: " more" } }).state;
    countWordsInTree(state.doc);
    expect(seen.join("").length).toBeLessThan(5000);
  });
});
