// Small constructs that real notes hold (READMEs, changelogs, docs), drawn by a
// real editor view in every mode: none may break the view or lose text.
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { buildEditorExtensions, EditorSlots, type ExtensionCallbacks } from "../extensions";
import type { EditorMode } from "../types";

const callbacks: ExtensionCallbacks = {
  onPaste: () => false,
  onDocChanged: () => undefined,
  onCursorLine: () => undefined,
  openExternal: () => undefined,
  outline: () => null,
  readHeadings: () => [],
};

export const REAL_NOTES: [string, string][] = [
  ["hard-wrapped alt text", "Intro.\n\n![Build\nStatus](badge.svg)\n\nAfter."],
  ["a linked badge with wrapped alt text", "[![Build\nStatus](https://ci.example/badge.svg)](https://ci.example)\n"],
  ["alt text over three lines in a list", "- item\n\n  ![a\n  b\n  c](x.png)\n- next"],
  ["a link whose text is an address", "See [https://example.com](https://example.com) and [me@example.com](mailto:me@example.com)."],
  ["a heading that is a link", "## [https://example.com](https://example.com)\n\ntext"],
  ["a reference link", "Read the docs[docs].\n\n[docs]: https://example.com/docs\n"],
  ["entities", "&copy; 2024 &amp; &#169; &#x2014; ok"],
  ["a byte order mark before a heading", "\uFEFF# Title\n\nbody"],
  ["a setext underline", "Title\n=====\n\nSub\n---\n\ntext"],
  ["details", "<details>\n<summary>Install</summary>\n\n```sh\nnpm i x\n```\n\n</details>\n"],
  ["a link at the end of a changelog line", "* add a feature (Someone) [#10308](https://github.com/nodejs/node/pull/10308)\n"],
];

const views: EditorView[] = [];
afterEach(() => {
  while (views.length) views.pop()?.destroy();
});

function open(doc: string, mode: EditorMode, caret: number): EditorView {
  const extensions = buildEditorExtensions({ mode, kind: "markdown", wrap: true }, callbacks, new EditorSlots(), []);
  const state = EditorState.create({ doc, extensions, selection: EditorSelection.cursor(caret) });
  const parent = document.createElement("div");
  document.body.append(parent);
  const view = new EditorView({ state, parent });
  views.push(view);
  return view;
}

describe("real notes in the editor", () => {
  const modes: EditorMode[] = ["live", "reading", "source"];
  it.each(REAL_NOTES.flatMap(([name, doc]) => modes.map((mode) => [name, mode, doc] as const)))(
    "%s opens in %s mode and survives the caret walking over it",
    (_name, mode, doc) => {
      const view = open(doc, mode, 0);
      for (let pos = 0; pos <= doc.length; pos++) view.dispatch({ selection: EditorSelection.cursor(pos) });
      view.dispatch({ changes: { from: doc.length, insert: "\nmore" } });
      expect(view.state.doc.toString()).toBe(`${doc}\nmore`);
      expect(view.contentDOM.textContent?.length ?? 0).toBeGreaterThan(0);
    },
  );
});
