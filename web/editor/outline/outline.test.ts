import { html } from "@codemirror/lang-html";
import { EditorState } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { collectHtmlHeadings, collectMarkdownHeadings } from "./outlineHeadings";
import {
  buildOutlineRows,
  clampOutlineDepth,
  clampOutlineWidth,
  currentOutlineRow,
  headingKeys,
  outlineShortcutLabel,
  readingHeadingAt,
} from "./outlineModel";
import { markdownSupport } from "../syntax/markdownSupport";

const md = (doc: string) => EditorState.create({ doc, extensions: markdownSupport([]) });
const htmlState = (doc: string) => EditorState.create({ doc, extensions: html() });
const brief = (list: { level: number; text: string; line?: number }[]) => list.map((h) => [h.level, h.text, h.line]);

describe("Markdown headings", () => {
  it.each<[string, string, (number | string)[][]]>([
    ["ATX levels", "# One\n\ntext\n\n### Three ###\n###### Six", [[1, "One", 1], [3, "Three", 5], [6, "Six", 6]]],
    ["marks, code and link text", "# **Bold** and `code` [link](https://x.org \"t\")", [[1, "Bold and code link", 1]]],
    ["escapes and entities", "## a \\* b &amp; c &copy; d&nbsp;e", [[2, "a * b & c &copy; d e", 1]]],
    ["highlight and strike", "## ==hi== ~~gone~~", [[2, "hi gone", 1]]],
    ["inline HTML tags dropped", "## a <kbd>K</kbd>", [[2, "a K", 1]]],
    ["empty heading skipped", "#\n# \n## x", [[2, "x", 3]]],
    ["inside a list or quote skipped", "- # in list\n\n> # in quote\n\n# top", [[1, "top", 5]]],
    ["setext underline is not a heading", "Title\n=====\n\nSub\n---", []],
    ["seven hashes is text", "####### seven", []],
    ["inside fenced code skipped", "```\n# not\n```\n# yes", [[1, "yes", 4]]],
  ])("%s", (_name, doc, want) => {
    expect(brief(collectMarkdownHeadings(md(doc)))).toEqual(want);
  });

  it("a tight parse budget gives the part parsed by then, never a failure", () => {
    const doc = Array.from({ length: 40000 }, (_, i) => (i % 50 === 0 ? `# H${i}` : `line ${i} with *words*`)).join("\n");
    const partial = collectMarkdownHeadings(md(doc), 0);
    const full = collectMarkdownHeadings(md(doc), 5000);
    expect(full.length).toBe(800);
    expect(partial.length).toBeLessThanOrEqual(full.length);
    expect(full.slice(0, partial.length)).toEqual(partial);
  });
});

describe("HTML headings", () => {
  it.each<[string, string, (number | string)[][]]>([
    ["levels and nesting", "<body>\n<h1>Top</h1>\n<div><H2 class=x>In <b>div</b></H2></div></body>", [[1, "Top", 2], [2, "In div", 3]]],
    ["comments and references", "<h3>A <!-- no --> &amp; &#65;&#x42; &NBSP;z &copy; &#0; &#1114112;</h3>", [[3, "A & AB z &copy; &#0; &#1114112;", 1]]],
    ["empty skipped", "<h2> <span></span> </h2><h4>x</h4>", [[4, "x", 1]]],
    ["unclosed heading runs to the element end", "<h2>Open\n<p>next", [[2, "Open next", 1]]],
  ])("%s", (_name, doc, want) => {
    expect(brief(collectHtmlHeadings(htmlState(doc)))).toEqual(want);
  });
});

const H = (list: string) =>
  list.split(" ").map((s) => ({ level: Number(s[0]), text: s.slice(1) || "t" + s[0] }));

describe("rows", () => {
  it.each<[string, number, number[], [number, number, boolean, boolean, number][], number, number]>([
    // headings, depth, folded, rows [index, indent, hasChildren, collapsed, parent], foldedAway, tooDeep
    ["2a 3b 3c 2d", 3, [], [[0, 0, true, false, -1], [1, 1, false, false, 0], [2, 1, false, false, 0], [3, 0, false, false, -1]], 0, 0],
    ["2a 3b 3c 2d", 3, [0], [[0, 0, true, true, -1], [3, 0, false, false, -1]], 2, 0],
    ["2a 3b 4c", 2, [0], [[0, 0, false, false, -1]], 0, 2],
    ["1a 2b 3c 2d", 2, [1], [[0, 0, true, false, -1], [1, 1, false, false, 0], [3, 1, false, false, 0]], 0, 1],
    ["4a 5b", 3, [], [], 0, 2],
  ])("%s at depth %d folded %o", (list, depth, folded, rows, foldedAway, tooDeep) => {
    const r = buildOutlineRows(H(list), depth, new Set(folded));
    expect(r.rows.map((x) => [x.index, x.indent, x.hasChildren, x.collapsed, x.parent])).toEqual(rows);
    expect([r.foldedAway, r.tooDeep]).toEqual([foldedAway, tooDeep]);
  });

  it.each<[string, number, number, number | null]>([
    ["1a 2b 3c 4d", 3, 3, 2],
    ["1a 2b 3c 4d", 1, 3, 0],
    ["1a 2b 3c", 3, -1, null],
    ["1a 2b 3c", 3, 7, null],
  ])("%s at depth %d reading %d marks %s", (list, depth, reading, row) => {
    const h = H(list);
    expect(currentOutlineRow(h, buildOutlineRows(h, depth, new Set()).rows, reading)).toBe(row);
  });

  it("folded headings are remembered by key", () => {
    expect(headingKeys(H("2Intro 2Intro 3Intro"))).toEqual(["2Intro0", "2Intro1", "3Intro0"]);
  });

  it.each<[unknown, number]>([[9, 3], ["text", 3], [2.4, 2], [6, 6], [0, 3]])("depth %j reads as %d", (v, d) =>
    expect(clampOutlineDepth(v)).toBe(d),
  );
  it.each<[unknown, number]>([[120, 200], [350, 350], ["x", 290]])("width %j reads as %d", (v, w) =>
    expect(clampOutlineWidth(v)).toBe(w),
  );

  it("the reading heading is the last that starts at or before the position", () => {
    const h = [{ from: 0 }, { from: 10 }, { from: 20 }];
    expect([readingHeadingAt(h, 0), readingHeadingAt(h, 15), readingHeadingAt(h, 99), readingHeadingAt([{ from: 5 }], 1)]).toEqual([0, 1, 2, -1]);
  });

  it.each([["Mozilla/5.0 (Macintosh)", "⌘⇧I"], ["Mozilla/5.0 (X11; Linux)", "Ctrl+Shift+I"]])("%s shortcut", (ua, label) =>
    expect(outlineShortcutLabel(ua)).toBe(label),
  );
});
