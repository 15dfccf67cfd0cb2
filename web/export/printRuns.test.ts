// @vitest-environment jsdom
// A long document's top-level blocks go in runs the print engine can pass
// over a page at a time; the runs must change nothing of the layout.
import { describe, expect, it } from "vitest";
import { buildPrintDocument, groupTopLevel, printCss, themePrintColours } from "./printDocument";
import { pdfFontStacks } from "./typography";

function body(blocks: number): Element {
  return new DOMParser().parseFromString(Array.from({ length: blocks }, (_, i) => `<p>b${i}</p>`).join(""), "text/html").body;
}

describe("top-level runs", () => {
  it.each([
    [10, 10, 0],
    [255, 255, 0],
    [300, 17, 18],
    [2000, 45, 45],
  ])("%i blocks: %i at the top, runs of at most %i", (blocks, top, size) => {
    const root = body(blocks);
    groupTopLevel(root);
    expect(root.children.length).toBe(top);
    const runs = Array.from(root.querySelectorAll(":scope > .doc-run"));
    expect(runs.length).toBe(size ? top : 0);
    for (const run of runs) expect(run.children.length).toBeLessThanOrEqual(size);
    expect(Array.from(root.querySelectorAll("p"), (p) => p.textContent)).toEqual(Array.from({ length: blocks }, (_, i) => `b${i}`));
  });

  it("a long note prints in runs, every block kept in order", async () => {
    const note = Array.from({ length: 400 }, (_, i) => `## S${i}\n\nText ${i}.\n\n1. item ${i}\n`).join("\n");
    const { html } = await buildPrintDocument(note, null, "T", "markdown", "refer");
    const main = new DOMParser().parseFromString(html, "text/html").querySelector("main.doc")!;
    expect(Array.from(main.children).every((el) => el.className === "doc-run")).toBe(true);
    const headings = Array.from(main.querySelectorAll("h2"), (h) => h.textContent);
    expect(headings).toEqual(Array.from({ length: 400 }, (_, i) => `S${i}`));
  });

  it("every rule for the document's top level holds inside a run too", () => {
    const css = printCss(pdfFontStacks(), themePrintColours());
    const selectors = css.split("}").flatMap((rule) => rule.split("{")[0].split(",")).map((s) => s.trim());
    const top = selectors.filter((s) => s.startsWith(".doc > ") && !s.startsWith(".doc > .doc-run > "));
    expect(top.length).toBeGreaterThan(0);
    for (const s of top) expect(selectors).toContain(s.replace(".doc > ", ".doc > .doc-run > "));
  });
});
