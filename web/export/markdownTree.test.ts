import rehypeStringify from "rehype-stringify";
import remarkRehype from "remark-rehype";
import { unified } from "unified";
import { describe, expect, it } from "vitest";
import { noteParser } from "./markdownDialect";
import { markdownPieces, parseMarkdown } from "./markdownTree";

const html = (tree: unknown) => {
  const p = unified().use(remarkRehype).use(rehypeStringify);
  return String(p.stringify(p.runSync(tree as never)));
};

const SECTION = (n: number) =>
  [
    `## Section ${n}`,
    "",
    `Text of ${n} with **bold** and a [link](https://example.test/${n}).`,
    "",
    "1. one",
    "2. two",
    "   - nested",
    "",
    "| a | b |",
    "| --- | --- |",
    `| ${n} | x |`,
    "",
    "```md",
    "",
    "# not a heading inside a fence",
    "```",
    "",
    "- [x] done",
    "lazy continuation line",
    "",
  ].join("\n");

describe("a long note parsed in pieces", () => {
  const note = Array.from({ length: 150 }, (_, i) => SECTION(i + 1)).join("\n");

  it("cuts only before headings that follow a blank line outside fences", () => {
    const pieces = markdownPieces(note, 2000);
    expect(pieces.length).toBeGreaterThan(10);
    expect(pieces.join("")).toBe(note);
    for (const p of pieces.slice(1)) expect(p.startsWith("## Section ")).toBe(true);
  });

  it("gives the same document as one parse", { timeout: 60000 }, () => {
    const whole = noteParser().parse(note);
    expect(markdownPieces(note).length).toBeGreaterThan(1);
    expect(html(parseMarkdown(note))).toBe(html(whole));
  });

  it.each([
    ["a footnote in a quote", "Text[^1]\n\n> [^1]: note\n"],
    ["a footnote", "Text[^1]\n\n[^1]: note\n"],
    ["an HTML comment that may run on", "<!--\n\n## inside\n\n-->\n"],
    ["a pre block", "<pre>\n\n## inside\n</pre>\n"],
  ])("keeps a note whole with %s", (_name, extra) => {
    expect(markdownPieces(note + "\n" + extra, 2000)).toHaveLength(1);
  });

  it("cuts a note with link definitions and resolves them over the whole note", { timeout: 60000 }, () => {
    const short = Array.from({ length: 20 }, (_, i) => SECTION(i + 1)).join("\n");
    const withDefs = "[ref]: https://example.test/ref\n\n" + short + "\n## End\n\nSee [it][ref].\n";
    expect(markdownPieces(withDefs, 2000).length).toBeGreaterThan(1);
    const whole = noteParser().parse(withDefs);
    expect(html(parseMarkdown(withDefs))).toBe(html(whole));
    expect(html(parseMarkdown(withDefs))).toContain('<a href="https://example.test/ref">it</a>');
  });

  it("stops cutting inside a fence that is never closed", () => {
    const open = SECTION(1) + "\n~~~\n\n" + note;
    expect(markdownPieces(open, 2000)).toHaveLength(1);
  });
});
