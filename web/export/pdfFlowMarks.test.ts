// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { flowColour, markPdfFlow } from "./pdfFlowMarks";

function marked(html: string): string[] {
  const body = new DOMParser().parseFromString(`<main>${html}</main>`, "text/html").querySelector("main")!;
  markPdfFlow(body);
  return [...body.querySelectorAll<HTMLElement>("[data-flow]")].map((el) => `${el.localName}:${el.style.getPropertyValue("--flow")}`);
}

describe("markPdfFlow", () => {
  it.each([
    ["paragraphs and headings in document order", "<h1>T</h1><p>a</p><p>b</p>", ["h1:#00005c01", "p:#01005c01", "p:#02005c01"]],
    ["a tight list item, not a loose one (its paragraph is marked)", "<ul><li>one</li><li><p>two</p></li></ul>", ["li:#00005c01", "p:#01005c01"]],
    ["a table once, at its last cell: the print keeps it on one page", "<table><tr><th>h</th></tr><tr><td>c</td><td>d</td></tr></table><p>e</p>", ["td:#00005c01", "p:#01005c01"]],
    ["no code block: a mark after its last line would add a line", "<pre><code>x\n</code></pre>", []],
    ["an item holding a nested list", "<ol><li>a<ul><li>b</li></ul></li></ol>", ["li:#00005c01"]],
    [
      "a heading kept with what follows once, at its last text block",
      '<div class="doc-keep"><h2>H</h2><ol><li>a</li><li>b</li></ol></div><ol><li>c</li></ol>',
      ["li:#00005c01", "li:#01005c01"],
    ],
    [
      "a heading kept with a table once, whatever holds the last cell",
      '<div class="doc-keep"><h2>H</h2><table><tr><td>a</td></tr><tr><td>b</td></tr></table></div><div class="doc-keep"><h3>I</h3><pre>x</pre></div>',
      ["td:#00005c01", "h3:#01005c01"],
    ],
  ])("marks %s", (_name, html, want) => {
    expect(marked(html)).toEqual(want);
  });

  it("numbers past 255 in green", () => {
    const got = marked("<p>x</p>".repeat(300));
    expect(got[299]).toBe("p:#2b015c01");
    expect(flowColour(65535)).toBe("#ffff5c01");
  });
});
