import { ensureSyntaxTree } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { describe, expect, it, vi } from "vitest";
import * as headings from "./outlineHeadings";
import { markdownSupport } from "../syntax/markdownSupport";

const extensions = markdownSupport([]);
const parsed = (state: EditorState) => (ensureSyntaxTree(state, state.doc.length, 10_000), state);
const note = Array.from({ length: 400 }, (_, i) => `## Part ${i}\n\nSome text of part ${i}, with *marks*.\n\n- a list\n- # not a heading\n`).join("\n");

describe("the outline of a long note after edits", () => {
  const mid = note.indexOf("## Part 200");
  const edits: [string, { from: number; to?: number; insert?: string }][] = [
    ["a heading typed in", { from: mid, insert: "# New top\n\n" }],
    ["a heading's text changed", { from: mid + 3, to: mid + 7, insert: "Chapter" }],
    ["a heading deleted", { from: mid, to: note.indexOf("## Part 201") }],
    ["lines added before later headings", { from: 10, insert: "\n\nmore\n\nlines\n" }],
    ["a fence opened over the headings after it", { from: mid, insert: "```\n" }],
  ];

  it.each(edits)("lists what a fresh reading lists: %s", (_name, change) => {
    let state = parsed(EditorState.create({ doc: note, extensions }));
    headings.collectMarkdownHeadings(state, 10_000);
    state = parsed(state.update({ changes: change }).state);
    const fresh = parsed(EditorState.create({ doc: state.doc.toString(), extensions }));
    expect(headings.collectMarkdownHeadings(state, 10_000)).toEqual(headings.collectMarkdownHeadings(fresh, 10_000));
  });

  it("reads again only the parts of the note an edit changed", () => {
    let state = parsed(EditorState.create({ doc: note, extensions }));
    headings.collectMarkdownHeadings(state, 10_000);
    state = parsed(state.update({ changes: { from: mid + 3, insert: "x" } }).state);
    const slice = vi.spyOn(state.doc, "sliceString");
    const list = headings.collectMarkdownHeadings(state, 10_000);
    expect(list).toHaveLength(400);
    expect(list[200].text).toBe("xPart 200");
    // Each heading's text is taken from the note once; only the changed part's headings are read again.
    expect(slice.mock.calls.length).toBeLessThan(40);
  });
});
