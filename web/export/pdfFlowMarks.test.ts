// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { markPdfFlow } from "./pdfFlowMarks";

function marked(html: string): string[] {
  const body = new DOMParser().parseFromString(`<main>${html}</main>`, "text/html").querySelector("main")!;
  markPdfFlow(body);
  return [...body.querySelectorAll<HTMLElement>("[data-flow]")].map((el) => `${el.localName}:${el.style.getPropertyValue("--flow")}`);
}

describe("markPdfFlow", () => {
  it.each([
    ["paragraphs and headings in document order", "<h1>T</h1><p>a</p><p>b</p>", ["h1:rgba(0, 0, 92, 0.004)", "p:rgba(1, 0, 92, 0.004)", "p:rgba(2, 0, 92, 0.004)"]],
    ["a tight list item, not a loose one (its paragraph is marked)", "<ul><li>one</li><li><p>two</p></li></ul>", ["li:rgba(0, 0, 92, 0.004)", "p:rgba(1, 0, 92, 0.004)"]],
    ["table cells with text", "<table><tr><th>h</th></tr><tr><td>c</td></tr></table>", ["th:rgba(0, 0, 92, 0.004)", "td:rgba(1, 0, 92, 0.004)"]],
    ["no code block: a mark after its last line would add a line", "<pre><code>x\n</code></pre>", []],
    ["an item holding a nested list", "<ol><li>a<ul><li>b</li></ul></li></ol>", ["li:rgba(0, 0, 92, 0.004)"]],
  ])("marks %s", (_name, html, want) => {
    expect(marked(html)).toEqual(want);
  });

  it("numbers past 255 in green", () => {
    const got = marked("<p>x</p>".repeat(300));
    expect(got[299]).toBe("p:rgba(43, 1, 92, 0.004)");
  });
});
