// @vitest-environment jsdom
// Small constructs that real notes hold, through the print (PDF) and Word
// exports: every word a reader sees in the editor is in the document.
import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { flat, REAL_NOTE_SAMPLES } from "../common/realNoteSamples";
import { buildDocx } from "./docx";
import { buildPrintHtml } from "./printDocument";

async function wordText(markdown: string): Promise<string> {
  const zip = await JSZip.loadAsync((await buildDocx(markdown, null)).base64, { base64: true });
  const xml = await zip.file("word/document.xml")!.async("string");
  // Paragraphs and runs end in blanks, so words of separate runs stay apart.
  const text = xml.replace(/<\/w:p>/g, " ").replace(/<[^>]+>/g, "");
  return flat(new DOMParser().parseFromString(`<p>${text}</p>`, "text/html").body.textContent ?? "");
}

describe("real notes in the exports", () => {
  it.each(REAL_NOTE_SAMPLES.map((s) => [s.name, s] as const))("%s: the print document holds every word", async (_n, s) => {
    const html = await buildPrintHtml(s.doc, null, "T", "live", "markdown");
    const main = new DOMParser().parseFromString(html, "text/html").querySelector("main")!;
    const text = flat(main.textContent ?? "");
    for (const w of s.words) expect(text).toContain(w);
    expect(main.querySelector("details")).toBeNull();
  });

  it.each(REAL_NOTE_SAMPLES.map((s) => [s.name, s] as const))("%s: the Word file holds every word", { timeout: 30000 }, async (_n, s) => {
    const text = await wordText(s.doc);
    for (const w of s.words) expect(text).toContain(w);
  });
});
