import { afterEach, describe, expect, it } from "vitest";
import { cellActiveFormats, formatSpans, inlineSpans, linkInCell, toggleCellFormat } from "./cellInline";
import type { InlineFormat } from "../format/formatSpecs";
import { setWordSegmenterForTests } from "../format/wordAt";

afterEach(() => setWordSegmenterForTests(undefined));

const tokens = (s: string) => inlineSpans(s).map((t) => (t.kind === "image" ? `image(${t.src},${t.alt})` : `${t.kind}:${t.text}`));

describe("cell inline tokens", () => {
  it.each([
    ["plain", "just text", ["text:just text"]],
    ["bold and italic", "a **b** _c_ *d*", ["text:a ", "strong:b", "text: ", "em:c", "text: ", "em:d"]],
    ["code keeps its content as written", "`a\\*b`", ["code:a\\*b"]],
    ["escapes resolve and merge with text", "a \\* b", ["text:a * b"]],
    ["escaped star inside bold", "**a\\*b**", ["strong:a*b"]],
    ["link shows its text", "[site](https://x.org)", ["link:site"]],
    ["strike and highlight", "~~s~~ ==h==", ["strike:s", "text: ", "mark:h"]],
    ["image keeps source and alt", '![a\\]lt](p.png "t")', ["image(p.png,a]lt)"]],
    ["an image source with a space stays text", "![a](p q.png)", ["text:!", "link:a"]],
  ])("%s", (_n, src, expected) => {
    expect(tokens(src)).toEqual(expected);
  });

  it("keeps each character's offset, past the escape's backslash", () => {
    expect(inlineSpans("**a\\*b**")[0].offsets).toEqual([2, 4, 5]);
  });

  it("spans include their marks", () => {
    expect(formatSpans("x **b** `c`", "bold")).toEqual([{ from: 2, to: 7 }]);
    expect(formatSpans("x **b** `c`", "inlineCode")).toEqual([{ from: 8, to: 11 }]);
  });
});

describe("cell format toggles", () => {
  // "|" is the caret, "«»" the selection, as in the editor's tests.
  const parse = (m: string) => {
    const c = m.indexOf("|");
    if (c >= 0) return { text: m.replace("|", ""), a: c, b: c };
    const a = m.indexOf("«");
    return { text: m.replace("«", "").replace("»", ""), a, b: m.indexOf("»") - 1 };
  };
  const show = (r: { text: string; a: number; b: number } | null) =>
    r === null ? "none" : r.a === r.b ? r.text.slice(0, r.a) + "|" + r.text.slice(r.a) : r.text.slice(0, r.a) + "«" + r.text.slice(r.a, r.b) + "»" + r.text.slice(r.b);
  it.each<[string, string, InlineFormat, string]>([
    ["bold wraps the word", "one tw|o", "bold", "one **tw|o**"],
    ["bold in a bold word removes the marks", "a **mi|d** b", "bold", "a mi|d b"],
    ["bold on white space", "a | b", "bold", "none"],
    ["bold inside code", "`co|de`", "bold", "none"],
    ["italic inside a word", "un«believ»able", "italic", "un*«believ»*able"],
    ["selection with marks around", "x ~~«y»~~", "strike", "x «y»"],
    ["code on a selection", "x «y»", "inlineCode", "x `«y»`"],
  ])("%s", (_n, marked, format, expected) => {
    const { text, a, b } = parse(marked);
    expect(show(toggleCellFormat(text, a, b, format))).toBe(expected);
  });

  it("link widens to the word and puts the caret in the parentheses", () => {
    expect(linkInCell("see this", 6, 6)).toEqual({ text: "see [this]()", a: 11, b: 11 });
    expect(linkInCell("", 0, 0)).toEqual({ text: "[]()", a: 1, b: 1 });
    expect(linkInCell("see this", 6, 6, true)).toEqual({ text: "see ![this]()", a: 12, b: 12 });
    expect(linkInCell("", 0, 0, true)).toEqual({ text: "![]()", a: 4, b: 4 });
  });

  it("reports the formats at the selection", () => {
    expect([...cellActiveFormats("a **mid** b", 5, 5).formats]).toEqual(["bold"]);
    expect([...cellActiveFormats("a ==mid== b", 4, 7).formats]).toEqual(["highlight"]);
    expect([...cellActiveFormats("`a **b** c`", 5, 5).formats]).toEqual(["inlineCode"]);
  });
});
