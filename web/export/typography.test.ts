// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { setSettingsStorageForTests } from "../common/settings";
import {
  buildFontStacks, docxBodyPoints, docxFonts, docxPresetFonts, docxStyles, DOCX_STYLE_OPTIONS, numberExportLists,
  pdfFontStacks, themeColourHex,
} from "./typography";

const memory = (values: Record<string, string>) => {
  const m = new Map(Object.entries(values));
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k) };
};
const useSettings = (values: Record<string, string>) => setSettingsStorageForTests(memory(values) as never);
afterEach(() => setSettingsStorageForTests(null));

describe("font stacks", () => {
  it.each([
    [{}, "system-ui,", '"Cascadia Code",'],
    [{ latin: ' "My Font" ' }, '"My Font",system-ui,', '"Cascadia Code",'],
    [{ thai: "Sarabun" }, "system-ui,", '"Cascadia Code",'],
    [{ mono: "Fira Code" }, "system-ui,", '"Fira Code","Cascadia Code",'],
  ])("%j", (fonts, bodyStart, monoStart) => {
    const s = buildFontStacks(fonts);
    expect(s.bodyStack.startsWith(bodyStart)).toBe(true);
    expect(s.monoStack.startsWith(monoStart)).toBe(true);
    expect(s.bodyStack.endsWith("sans-serif")).toBe(true);
    expect(s.monoStack.endsWith("Tahoma,\"Leelawadee UI\",Thonburi,\"Sukhumvit Set\",\"Noto Sans Thai\",monospace")).toBe(true);
  });

  it("puts the Thai font after the Latin group and before the Thai group", () => {
    expect(buildFontStacks({ thai: "Sarabun" }).bodyStack).toContain('Arial,"Sarabun",Tahoma,');
  });

  it("enters a quoted, padded name once", () => {
    const body = buildFontStacks({ latin: '  "Inter"  ' }).bodyStack;
    expect(body.split('"Inter"').length).toBe(2);
  });

  it("reads the PDF fonts from the settings", () => {
    useSettings({ "zudoze.export.pdfFontLatin": "Inter" });
    expect(pdfFontStacks().bodyStack.startsWith('"Inter",system-ui')).toBe(true);
  });
});

describe("Word presets", () => {
  it.each([
    ["sarabun-th", "TH Sarabun New", 16, 32, [52, 44, 38, 36, 32, 30]],
    ["cordia", "Cordia New", 14, 28, [40, 36, 32, 28, 28, 28]],
    ["something-else", "TH Sarabun New", 16, 32, [52, 44, 38, 36, 32, 30]],
  ])("%s", (key, font, points, body, headings) => {
    expect(docxPresetFonts(key)).toEqual({ latin: font, complex: font, eastAsian: "" });
    expect(docxBodyPoints(key)).toBe(points);
    const styles = docxStyles(key).default as Record<string, { run: { size: number; font: Record<string, string> } }>;
    expect(styles.document.run.size).toBe(body);
    expect(headings.map((_, i) => styles[`heading${i + 1}`].run.size)).toEqual(headings);
    expect("eastAsia" in styles.heading1.run.font).toBe(false);
  });

  it("lists the two presets in order", () => {
    expect(DOCX_STYLE_OPTIONS.map((o) => o.key)).toEqual(["sarabun-th", "cordia"]);
  });

  it.each([
    [{ "zudoze.export.docxFontLatin": "   " }, "TH Sarabun New", undefined],
    [{ "zudoze.export.docxFontLatin": " Arial " }, "Arial", undefined],
    [{ "zudoze.export.docxFontEastAsian": "MS Mincho" }, "TH Sarabun New", "MS Mincho"],
  ])("overrides %j", (settings, latin, eastAsia) => {
    useSettings(settings);
    expect(docxFonts("sarabun-th").latin).toBe(latin);
    const font = (docxStyles("sarabun-th").default as Record<string, { run: { font: Record<string, string> } }>).heading1.run.font;
    expect(font.eastAsia).toBe(eastAsia);
  });
});

describe("theme colours", () => {
  it.each([
    ["#abc", "AABBCC"],
    ["#1a2B3c", "1A2B3C"],
    ["rgba(10, 20, 30, 0.5)", "0A141E"],
    ["", "FALLBK"],
    ["teal", "FALLBK"],
  ])("%s", (value, want) => {
    document.documentElement.style.setProperty("--probe", value);
    expect(themeColourHex("--probe", "FALLBK")).toBe(want);
  });
});

describe("list numbering", () => {
  const labels = (html: string) =>
    [...new DOMParser().parseFromString(numberExportLists(html), "text/html").querySelectorAll("li[data-num]")].map((li) => li.getAttribute("data-num"));

  it.each([
    ["<ol><li>a</li><li>b</li></ol>", ["1.", "2."]],
    ['<ol start="0"><li>a</li><li>b</li></ol>', ["0.", "1."]],
    ['<ol start="x"><li>a</li></ol>', ["1."]],
    ["<ol><li>a</li><li>b<ol><li>c</li><li>d</li></ol></li></ol>", ["1.", "2.", "2.1", "2.2"]],
    ["<ol><li>a<ul><li>b<ol><li>c</li></ol></li></ul></li></ol>", ["1.", "1."]],
    ['<ol start="3"><li>a</li><li>b<p>x</p><ol><li>c</li></ol></li></ol>', ["3.", "4.", "4.1"]],
  ])("%s", (html, want) => {
    expect(labels(html)).toEqual(want);
  });

  it("leaves HTML without lists unchanged", () => {
    const html = "<p>a &amp; b</p>  <div>x</div>";
    expect(numberExportLists(html)).toBe(html);
  });

  it("marks bullet lists and gives ten items a wider number column than nine", () => {
    const hang = (n: number) => {
      const html = numberExportLists(`<ol>${"<li>x</li>".repeat(n)}</ol><ul><li>y</li></ul>`);
      expect(html).toContain('<ul class="doc-bul">');
      return parseFloat(/--hang: ([\d.]+)em/.exec(html)![1]);
    };
    expect(hang(10)).toBeGreaterThan(hang(9));
  });
});
