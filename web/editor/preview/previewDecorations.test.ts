import { ensureSyntaxTree } from "@codemirror/language";
import { EditorSelection, EditorState } from "@codemirror/state";
import { Decoration, type DecorationSet, WidgetType } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { markdownSupport } from "../syntax/markdownSupport";
import { buildPreview, LINK_TAIL } from "./previewDecorations";
import { EntityWidget, ListNumberWidget, TaskBoxWidget } from "./previewWidgets";

function stateOf(doc: string, caret: number, readOnly = false): EditorState {
  const state = EditorState.create({
    doc,
    selection: EditorSelection.cursor(caret),
    extensions: [markdownSupport([]), EditorState.readOnly.of(readOnly)],
  });
  ensureSyntaxTree(state, state.doc.length, 5000);
  // An empty step hands the finished parse to the state.
  return state.update({}).state;
}

/** The text as the preview shows it: hidden ranges dropped, widgets as [label]. */
function shown(state: EditorState, set: DecorationSet = buildPreview(state, 0, state.doc.length)): string {
  const doc = state.doc.toString();
  const cuts: { from: number; to: number; label: string }[] = [];
  set.between(0, doc.length, (from, to, d: Decoration) => {
    if (from === to && !d.spec.widget) return;
    if (d.spec.widget || (d.spec.class === undefined && d.spec.attributes === undefined && to > from && !("class" in d.spec))) {
      const w = d.spec.widget as WidgetType | undefined;
      const label = w instanceof EntityWidget ? w.text : w instanceof ListNumberWidget ? `[${w.text}]` : w instanceof TaskBoxWidget ? (w.checked ? "[x]" : "[ ]") : w ? "[•]" : "";
      if (to > from || w) cuts.push({ from, to, label });
    }
  });
  let out = "";
  let pos = 0;
  for (const c of cuts.sort((a, b) => a.from - b.from)) {
    if (c.from < pos) continue;
    out += doc.slice(pos, c.from) + c.label;
    pos = c.to;
  }
  return out + doc.slice(pos);
}

/** Whether the line at `pos` is drawn as a line of code. */
function isCodeLine(state: EditorState, pos: number): boolean {
  let code = false;
  buildPreview(state, 0, state.doc.length).between(pos, pos, (from, _to, d) => {
    if (from === pos && d.spec.class === "cm-md-codeline") code = true;
  });
  return code;
}

function classesAt(state: EditorState, pos: number): string[] {
  const out: string[] = [];
  buildPreview(state, 0, state.doc.length).between(pos, pos + 1, (from, to, d) => {
    if (d.spec.class && from <= pos && to > pos) out.push(d.spec.class);
  });
  return out;
}

describe("live preview", () => {
  it.each([
    ["a heading hides its marks away from the caret", "## Title\n\nend", 12, "Title\n\nend"],
    ["a heading shows its marks with the caret right after it", "## Title\n\nend", 8, "## Title\n\nend"],
    ["a link shows only its text", "see [site](http://x.org) ok", 0, "see site ok"],
    ["bold with an italic part hides every mark", "**a _b_ c** x", 13, "a b c x"],
    ["inline code right after bold loses its backticks", "**b**`c` x", 10, "bc x"],
    ["an escape hides its backslash", "a \\* b\n\nx", 9, "a * b\n\nx"],
    ["an escape shows with the caret on its line", "a \\* b", 6, "a \\* b"],
    ["bullets", "- one\n- two", 0, "[•] one\n[•] two"],
    ["numbers written all as 1 count up", "1. a\n1. b\n1. c", 0, "[1.] a\n[2.] b\n[3.] c"],
    ["numbers start where the list starts", "5. a\n6. b", 0, "[5.] a\n[6.] b"],
    ["a checked task shows only its box", "- [x] done", 0, "[x] done"],
    ["an open task", "- [ ] todo", 0, "[ ] todo"],
    ["a bullet typed under a paragraph shows at once", "text\n- ", 7, "text\n[•] "],
    ["a quote hides its mark away from the caret", "> quoted\n\nx", 11, "quoted\n\nx"],
    [
      "links whose text is an address keep their text",
      "See [https://example.com](https://example.com) and [me@example.com](mailto:me@example.com).",
      0,
      "See https://example.com and me@example.com.",
    ],
    ["a heading that is a link to itself", "## [https://example.com](https://example.com)\n\nx", 48, "https://example.com\n\nx"],
    ["an address inside link text", "[docs at https://x.io/d](https://x.io) z", 40, "docs at https://x.io/d z"],
    ["a bare address in emphasis stays", "*see https://x.io ok* z", 22, "see https://x.io ok z"],
    ["a byte order mark before a heading", "\uFEFF# Title\n\nbody", 14, "Title\n\nbody"],
    ["a setext underline stays as written", "Title\n=====\n\nx ==m== y", 0, "Title\n=====\n\nx m y"],
    ["entities show their characters", "&copy; 2024 &amp; &#169; &#x2014; &nosuch; ok\n\nx", 48, "© 2024 & © — &nosuch; ok\n\nx"],
    ["an entity shows as written with the caret on its line", "a &copy; b", 0, "a &copy; b"],
    ["a reference link shows its text only", "the [docs][d] ok\n\n[d]: https://e.com", 0, "the docs ok\n\n[d]: https://e.com"],
  ])("%s", (_n, doc, caret, expected) => {
    expect(shown(stateOf(doc, caret))).toBe(expected);
  });

  it("reading mode numbers nested ordered lists 1.1 and starts again under a bullet", () => {
    const doc = "1. a\n    1. b\n    2. c\n- d\n    1. e";
    expect(shown(stateOf(doc, 0, true))).toBe("[1.] a\n    [1.1] b\n    [1.2] c\n[•] d\n    [1.] e");
  });

  it("reading mode hides marks even where the caret is", () => {
    expect(shown(stateOf("# Title", 0, true))).toBe("Title");
  });

  it("a fenced block hides its fences and shows its header away from the caret", () => {
    const doc = "```js\ncode\n```\n\nafter";
    const s = stateOf(doc, doc.length);
    expect(classesAt(s, 0)).toContain("cm-md-codefence-hidden");
    let header = "";
    buildPreview(s, 0, s.doc.length).between(0, doc.length, (_f, _t, d) => {
      const w = d.spec.widget as { label?: string; code?: string } | undefined;
      if (w && "code" in w) header = `${w.label}:${w.code}`;
    });
    expect(header).toBe("js:code");
    expect(classesAt(stateOf(doc, 7), 0)).not.toContain("cm-md-codefence-hidden");
  });

  // The editor takes its line height for lines it has not drawn from a short line of bare text on
  // screen; a code line's smaller type taken for it would make the whole note change height at once.
  it.each([
    ["a fenced block away from the caret", "```js\nf(x) {\n}\n```\n\nafter", 25],
    ["a fenced block with the caret in it", "```js\nf(x) {\n}\n```\n\nafter", 8],
    ["a block without a closing fence", "```\n}\nx", 0],
    ["an indented block", "text\n\n    }\n    y\n\nafter", 0],
  ])("every code line's text is wrapped apart from the note's text: %s", (_n, doc, caret) => {
    const s = stateOf(doc, caret);
    const wrapped = new Set<number>();
    buildPreview(s, 0, s.doc.length).between(0, doc.length, (from, to, d) => {
      if (d.spec.class === "cm-md-codetext") for (let p = from; p < to; p++) wrapped.add(p);
    });
    for (let n = 1; n <= s.doc.lines; n++) {
      const line = s.doc.line(n);
      if (!line.length || !isCodeLine(s, line.from)) continue;
      for (let p = line.from; p < line.to; p++) expect(wrapped.has(p), `${JSON.stringify(line.text)} at ${p - line.from}`).toBe(true);
    }
    expect(wrapped.size).toBeGreaterThan(0);
  });

  it("a block without a closing fence never hides its fence", () => {
    expect(classesAt(stateOf("```js\ncode", 0), 0)).not.toContain("cm-md-codefence-hidden");
  });

  it("styles spans and heading lines", () => {
    const s = stateOf("# H\n\n**b** _i_ ~~s~~ ==m== `c`\n\nx", 27);
    const line = "# H\n\n".length;
    expect(classesAt(s, line + 2)).toContain("cm-md-bold");
    expect(classesAt(s, line + 7)).toContain("cm-md-italic");
    expect(classesAt(s, line + 12)).toContain("cm-md-strike");
    expect(classesAt(s, line + 18)).toContain("cm-md-highlight");
    expect(classesAt(s, line + 23)).toContain("cm-md-code");
  });

  it("a stretch in the middle of a long list numbers its items as the whole note does", () => {
    const doc = Array.from({ length: 400 }, (_v, i) => `1. item ${i}`).join("\n");
    const s = stateOf(doc, 0);
    const from = s.doc.line(300).from;
    const to = s.doc.line(310).to;
    const part = buildPreview(s, from, to);
    const labels: string[] = [];
    part.between(from, to, (_f, _t, d) => {
      if (d.spec.widget instanceof ListNumberWidget) labels.push(d.spec.widget.text);
    });
    expect(labels[0]).toBe("300.");
    expect(labels[labels.length - 1]).toBe("310.");
  });
});

describe("link markup", () => {
  it("hides a link's destination as one piece the caret steps over", () => {
    const doc = "* add a feature (Someone) [#10308](https://github.com/nodejs/node/pull/10308)";
    const s = stateOf(doc, 4);
    const hidden: string[] = [];
    buildPreview(s, 0, doc.length).between(0, doc.length, (from, to, d) => {
      if (d === LINK_TAIL) hidden.push(doc.slice(from, to));
    });
    expect(hidden).toEqual(["](https://github.com/nodejs/node/pull/10308)"]);
  });
});
