import { EditorSelection, EditorState } from "@codemirror/state";
import { afterEach, describe, expect, it } from "vitest";
import { activeFormatsOf, formatTransaction } from "./formatCommands";
import { markdownSupport } from "../syntax/markdownSupport";
import { setWordSegmenterForTests } from "./wordAt";

// "|" marks the caret; "«" and "»" a selection.
function stateOf(marked: string): EditorState {
  const caret = marked.indexOf("|");
  let doc: string;
  let selection: EditorSelection;
  if (caret >= 0) {
    doc = marked.slice(0, caret) + marked.slice(caret + 1);
    selection = EditorSelection.single(caret);
  } else {
    const a = marked.indexOf("«");
    const b = marked.indexOf("»") - 1;
    doc = marked.replace("«", "").replace("»", "");
    selection = EditorSelection.single(a, b);
  }
  return EditorState.create({ doc, selection, extensions: markdownSupport([]) });
}

function show(state: EditorState): string {
  const { from, to } = state.selection.main;
  const d = state.doc.toString();
  return from === to ? d.slice(0, from) + "|" + d.slice(from) : d.slice(0, from) + "«" + d.slice(from, to) + "»" + d.slice(to);
}

function run(marked: string, format: string): string {
  const state = stateOf(marked);
  const spec = formatTransaction(state, format);
  return spec ? show(state.update(spec).state) : "unchanged";
}

afterEach(() => setWordSegmenterForTests(undefined));

describe("format commands", () => {
  it.each([
    ["bold wraps the word at the caret", "one tw|o three", "bold", "one **tw|o** three"],
    ["bold again removes the marks", "one **tw|o** three", "bold", "one tw|o three"],
    ["bold on white space does nothing", "one | two", "bold", "unchanged"],
    ["bold inside inline code does nothing", "see `co|de` here", "bold", "unchanged"],
    ["bold on a selection selects the text between the marks", "one «two» three", "bold", "one **«two»** three"],
    ["bold on the text of a bold word removes the marks", "one **«two»** three", "bold", "one «two» three"],
    ["bold on a bold word with its marks removes them", "one «**two**» three", "bold", "one «two» three"],
    ["__ is read as bold too", "one __t|wo__", "bold", "one t|wo"],
    ["italic inside a word uses *", "un«believ»able", "italic", "un*«believ»*able"],
    ["italic on a word between spaces uses _", "a wo|rd b", "italic", "a _wo|rd_ b"],
    ["italic inside bold leaves the bold marks", "**a «b» c**", "italic", "**a _«b»_ c**"],
    ["italic never takes one half of ** for its mark", "**«b»**", "italic", "**_«b»_**"],
    ["bold inside italic is nested", "_a «b» c_", "bold", "_a **«b»** c_"],
    ["strike toggles ~~", "x «y» z", "strike", "x ~~«y»~~ z"],
    ["highlight removes ==", "x ==«y»== z", "highlight", "x «y» z"],
    ["inline code wraps the word", "x y|z", "inlineCode", "x `y|z`"],
    ["inline code removes its backticks", "x `y|z`", "inlineCode", "x y|z"],
    ["heading2 on a heading keeps the caret at its letter", "# Ti|tle", "heading2", "## Ti|tle"],
    ["heading3 on a level-3 heading stays level 3", "### Ti|tle", "heading3", "### Ti|tle"],
    ["paragraph removes the heading marks", "## Ti|tle", "paragraph", "Ti|tle"],
    ["numbered list on bullets numbers every line 1.", "«- a\n- b\n- c»", "numberedList", "«1. a\n1. b\n1. c»"],
    ["numbered list again removes the markers", "«1. a\n1. b»", "numberedList", "«a\nb»"],
    ["task list replaces a bullet", "- it|em", "taskList", "- [ ] it|em"],
    ["bullet list keeps the quote prefix", "> it|em", "bulletList", "> - it|em"],
    ["blockquote on a mixed selection quotes every line", "«> a\nb»", "blockquote", "> «> a\n> b»"],
    ["blockquote removes the marks when all are quoted", "«> a\n  > b»", "blockquote", "«a\n  b»"],
    ["a selection ending at a line start leaves that line", "«a\n»b", "bulletList", "- «a\n»b"],
    ["code block in the middle of a line splits it", "ab|cd", "codeBlock", "ab\n```\n|\n```\ncd"],
    ["code block keeps the selected text selected", "«x»", "codeBlock", "```\n«x»\n```"],
    ["link on an empty line puts the caret between the brackets", "|", "link", "[|]()"],
    ["image puts the caret between the parentheses", "|", "image", "![](|)"],
    ["link takes the word at the caret", "see th|is", "link", "see [this](|)"],
    ["table inserts the template", "|", "table", "| Column | Value |\n| --- | --- |\n| Name | Example ||"],
    ["horizontal rule", "a|", "horizontalRule", "a\n---\n|"],
    ["fix numbering renumbers the whole list", "1. a\n1. b\n5. c|", "fixNumbering", "1. a\n2. b\n3. c|"],
    ["fix numbering splits a number glued to a paragraph", "text\n2. a|", "fixNumbering", "text\n\n2. a|"],
    ["fix numbering on lists in order changes nothing", "1. a\n2. b|", "fixNumbering", "unchanged"],
    ["an unknown name changes nothing", "a|", "nothing", "unchanged"],
  ])("%s", (_name, marked, format, expected) => {
    expect(run(marked, format)).toBe(expected);
  });

  it("a caret inside a Thai word takes that word, not the whole run of Thai letters", () => {
    expect(run("สวัส|ดีครับ", "bold")).toBe("**สวัส|ดี**ครับ");
  });

  it("without the platform's word segmenter a word is a run of letters, digits and _", () => {
    setWordSegmenterForTests(null);
    expect(run("one tw|o_2 three", "bold")).toBe("one **tw|o_2** three");
    expect(run("สวัส|ดีครับ", "bold")).toBe("**สวัส|ดีครับ**");
    expect(run("a ; b|", "bold")).toBe("a ; **b|**");
  });
});

describe("active formats", () => {
  const active = (marked: string) => {
    const r = activeFormatsOf(stateOf(marked));
    return [[...r.formats].sort().join(","), r.heading];
  };
  it.each([
    ["plain text", "a b|c", "", 0],
    ["inside bold", "a **b|c**", "bold", 0],
    ["bold and italic nested", "**a _b|c_**", "bold,italic", 0],
    ["a selection inside marks", "x ~~«yz»~~", "strike", 0],
    ["a heading line", "## He|ad", "", 2],
    ["every line a task", "«- [ ] a\n- [x] b»", "taskList", 0],
    ["mixed list kinds report no list", "«- a\n1. b»", "", 0],
    ["quoted bullet", "> - a|", "blockquote,bulletList", 0],
    ["inline code", "`co|de`", "inlineCode", 0],
  ])("%s", (_n, marked, formats, heading) => {
    expect(active(marked)).toEqual([formats, heading]);
  });
});
