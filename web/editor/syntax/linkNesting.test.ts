import { markdownLanguage } from "@codemirror/lang-markdown";
import type { MarkdownParser } from "@lezer/markdown";
import type { Tree } from "@lezer/common";
import { describe, expect, it } from "vitest";
import { MAX_LINK_NESTING, MAX_LINK_OPENERS } from "./linkNesting";
import { highlightSyntax, markdownSupport } from "./markdownSupport";

const notes = markdownSupport([]).language.parser as MarkdownParser;
const unbounded = (markdownLanguage.parser as MarkdownParser).configure([highlightSyntax, { remove: ["SetextHeading"] }]);

function deepest(tree: Tree, names: string[]): number {
  let depth = 0;
  let max = 0;
  tree.iterate({
    enter: (n) => {
      if (names.includes(n.name)) max = Math.max(max, ++depth);
    },
    leave: (n) => {
      if (names.includes(n.name)) depth--;
    },
  });
  return max;
}

const outline = (tree: Tree) => {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}@${n.from}-${n.to}`) });
  return out.join(" ");
};

describe("bracket nesting in notes", () => {
  it("nested pictures are followed so deep and no deeper", () => {
    const nested = (n: number) => "![".repeat(n) + "a" + "](p.png)".repeat(n);
    expect(deepest(notes.parse(nested(MAX_LINK_NESTING)), ["Image"])).toBe(MAX_LINK_NESTING);
    expect(deepest(notes.parse(nested(MAX_LINK_NESTING + 20)), ["Image"])).toBeLessThanOrEqual(MAX_LINK_NESTING);
  });

  it.each([
    ["[".repeat(50_000) + "]".repeat(50_000)],
    ["![".repeat(50_000) + "]".repeat(50_000)],
  ])("a paragraph of empty brackets stays plain text (%#)", (doc) => {
    const names = new Set<string>();
    notes.parse(doc).iterate({ enter: (n) => void names.add(n.name) });
    expect([...names].sort()).toEqual(["Document", "Paragraph"]);
  });

  it("brackets open around one past the bound are text, and those after them are links again", () => {
    const inner = "[".repeat(MAX_LINK_NESTING + 5) + "]".repeat(MAX_LINK_NESTING + 5);
    const links: string[] = [];
    const doc = `[a ${inner} b](u) [c](v) [d [e](w)](x)`;
    notes.parse(doc).iterate({ enter: (n) => void (n.name === "Link" && links.push(doc.slice(n.from, n.to))) });
    expect(links).toEqual(["[c](v)", "[e](w)"]);
  });

  it.each([
    ["[a](u) ", 7, "Link"],
    ["[]", 2, "Link"],
    ["[a](", 4, "Link"],
    ["![a](p) ", 8, "Image"],
  ])("one paragraph of %s repeated makes links of its first brackets only", (unit, length, name) => {
    const doc = unit.repeat(20_000);
    const made: number[] = [];
    notes.parse(doc).iterate({ enter: (n) => void (n.name === name && made.push(n.from)) });
    expect(made.length).toBeGreaterThan(0);
    expect(made.length).toBeLessThanOrEqual(MAX_LINK_OPENERS);
    expect(Math.max(...made)).toBeLessThan(2 * MAX_LINK_OPENERS * length);
  });

  it("every paragraph has its own share of brackets", () => {
    const paragraph = "[a](u) ".repeat(MAX_LINK_OPENERS);
    const tree = notes.parse(`${paragraph}\n\n${paragraph}`);
    let links = 0;
    tree.iterate({ enter: (n) => void (n.name === "Link" && links++) });
    expect(links).toBe(2 * MAX_LINK_OPENERS);
  });

  it.each([
    "[a](u) [b][r] ![c](p.png) [![d](p.png)](u) [e] ]f[ \\[g\\] `[h]` [i [j](u)](v) [k]: w",
    "[[a]] [[b](u)] ![[c]](p) [a]\n\n[r]: u\n\n- [ ] task [x](y)\n\n| [a](b) | ![c](d) |\n| --- | --- |\n| ]] | [[ |",
    "x ]] [ *a [b* c](u) ==[d](e)== ~~[f](g)~~ <https://x.org/[a]> [l](<a [b]> \"t [c]\")",
  ])("ordinary Markdown parses as it did (%#)", (doc) => {
    expect(outline(notes.parse(doc))).toBe(outline(unbounded.parse(doc)));
  });
});
