// The typography every export shares: the font stacks of the print document,
// the two Word presets, the theme colours a Word file takes, and the list
// labels of export HTML. Nothing is cached: each call reads the settings and
// the theme as they are now, so a change shows in the next export.
import { getSetting } from "../common/settings";
import { joinListCounters } from "../editor";

export type DocxPresetKey = "sarabun-th" | "cordia";
export type DocxFontSet = { latin: string; complex: string; eastAsian: string };
type DocxPreset = DocxFontSet & { label: string; body: number; headings: readonly number[] };

// Sizes in half-points, Word's unit.
export const DOCX_PRESETS: Readonly<Record<DocxPresetKey, DocxPreset>> = Object.freeze({
  "sarabun-th": {
    label: "TH Sarabun New 16pt",
    latin: "TH Sarabun New",
    complex: "TH Sarabun New",
    eastAsian: "",
    body: 32,
    headings: [52, 44, 38, 36, 32, 30],
  },
  cordia: {
    label: "Cordia New (14pt body, 20/18/16 headings)",
    latin: "Cordia New",
    complex: "Cordia New",
    eastAsian: "",
    body: 28,
    headings: [40, 36, 32, 28, 28, 28],
  },
});

export const DOCX_STYLE_OPTIONS: readonly { key: DocxPresetKey; label: string }[] = (
  Object.keys(DOCX_PRESETS) as DocxPresetKey[]
).map((key) => ({ key, label: DOCX_PRESETS[key].label }));

function preset(key: string | null | undefined): DocxPreset {
  return key === "cordia" ? DOCX_PRESETS.cordia : DOCX_PRESETS["sarabun-th"];
}

const LATIN = ["system-ui", "-apple-system", "Segoe UI", "Roboto", "Helvetica Neue", "Arial"];
const THAI = ["Tahoma", "Leelawadee UI", "Thonburi", "Sukhumvit Set", "Noto Sans Thai"];
const CJK = [
  "Yu Gothic UI", "Hiragino Sans", "Noto Sans CJK JP", "Microsoft YaHei", "PingFang SC", "Noto Sans CJK SC",
  "Microsoft JhengHei", "PingFang TC", "Noto Sans CJK TC", "Malgun Gothic", "Apple SD Gothic Neo", "Noto Sans CJK KR",
];
const OTHER_SCRIPTS = [
  "Geeza Pro", "Noto Sans Arabic", "Arial Hebrew", "Noto Sans Hebrew", "Nirmala UI", "Devanagari Sangam MN",
  "Noto Sans Devanagari", "Khmer Sangam MN", "Noto Sans Khmer", "Lao Sangam MN", "Noto Sans Lao", "Myanmar Text",
  "Myanmar Sangam MN", "Noto Sans Myanmar",
];
const CODE = ["Cascadia Code", "SF Mono", "Menlo", "Consolas", "DejaVu Sans Mono", "ui-monospace"];

const fixed = (name: string) => (name.includes(" ") ? `"${name}"` : name);
const chosen = (name: string | null | undefined): string[] => {
  const clean = (name ?? "").trim().replace(/"/g, "");
  return clean ? [`"${clean}"`] : [];
};

export type FontStacks = { bodyStack: string; monoStack: string };

export function buildFontStacks(fonts: { latin?: string; thai?: string; mono?: string }): FontStacks {
  const body = [
    ...chosen(fonts.latin), ...LATIN.map(fixed), ...chosen(fonts.thai), ...THAI.map(fixed),
    ...CJK.map(fixed), ...OTHER_SCRIPTS.map(fixed), "sans-serif",
  ];
  const mono = [...chosen(fonts.mono), ...CODE.map(fixed), ...THAI.map(fixed), "monospace"];
  return { bodyStack: body.join(","), monoStack: mono.join(",") };
}

export function pdfFontStacks(): FontStacks {
  return buildFontStacks({
    latin: getSetting("export.pdfFontLatin", ""),
    thai: getSetting("export.pdfFontThai", ""),
    mono: getSetting("export.pdfFontMono", ""),
  });
}

export function docxPresetFonts(key: string): DocxFontSet {
  const p = preset(key);
  return { latin: p.latin, complex: p.complex, eastAsian: p.eastAsian };
}

export function docxFonts(key: string): DocxFontSet {
  const p = preset(key);
  const pick = (setting: string, fallback: string) => getSetting(setting, "").trim() || fallback;
  return {
    latin: pick("export.docxFontLatin", p.latin),
    complex: pick("export.docxFontComplex", p.complex),
    eastAsian: pick("export.docxFontEastAsian", p.eastAsian),
  };
}

export function docxBodyPoints(key: string): number {
  return preset(key).body / 2;
}

/** A theme colour as six upper-case hex digits; anything unreadable gives the fallback. */
export function themeColourHex(property: string, fallback: string): string {
  let value: string;
  try {
    value = getComputedStyle(document.documentElement).getPropertyValue(property).trim();
  } catch {
    return fallback;
  }
  let m = /^#([0-9a-f]{3})$/i.exec(value);
  if (m) return [...m[1]].map((c) => c + c).join("").toUpperCase();
  m = /^#([0-9a-f]{6})$/i.exec(value);
  if (m) return m[1].toUpperCase();
  m = /rgba?\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)/i.exec(value);
  if (m) return m.slice(1, 4).map((n) => Math.min(255, Number(n)).toString(16).padStart(2, "0")).join("").toUpperCase();
  return fallback;
}

export type DocxColours = { heading: string; tableHeader: string; codeBg: string; accent: string };

export function docxColours(): DocxColours {
  return {
    heading: themeColourHex("--heading", "183F46"),
    tableHeader: themeColourHex("--surface-strong", "ECE7DC"),
    codeBg: themeColourHex("--codeblock-bg", "F6F5EC"),
    accent: themeColourHex("--accent", "28666E"),
  };
}

/** The Word style sheet of a preset, in the docx library's style options. */
export function docxStyles(key: string) {
  const p = preset(key);
  const f = docxFonts(key);
  const font = { ascii: f.latin, hAnsi: f.latin, cs: f.complex, ...(f.eastAsian ? { eastAsia: f.eastAsian } : {}) };
  const heading = docxColours().heading;
  return {
    default: {
      document: {
        run: { font, size: p.body, language: { bidirectional: "th-TH" } },
        paragraph: { spacing: { line: 276, lineRule: "auto", after: 0 } },
      },
      ...Object.fromEntries(
        p.headings.map((size, i) => [
          `heading${i + 1}`,
          {
            run: { font, size, bold: true, color: heading },
            paragraph: { spacing: { before: 240, after: 120 }, keepNext: true },
          },
        ]),
      ),
    },
  };
}

/** Measures text in em of a font; estimates when no canvas can measure. */
export function emMeasurer(fontStack: string): (text: string) => number {
  let ctx: CanvasRenderingContext2D | null = null;
  try {
    ctx = document.createElement("canvas").getContext("2d");
    if (ctx) ctx.font = `100px ${fontStack}`;
  } catch {
    ctx = null;
  }
  return (text) => {
    const w = ctx ? ctx.measureText(text).width / 100 : 0;
    if (w > 0) return w;
    return [...text].reduce((sum, c) => sum + (c === "." ? 0.28 : 0.55), 0);
  };
}

/** Adds the export list markup: bullet classes, number labels and the width of each number column. */
export function numberExportLists(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  return markExportLists(doc.body) ? doc.body.innerHTML : html;
}

/** The same on a document's nodes, in place; false when there is no list. */
export function markExportLists(root: Element): boolean {
  const lists = root.querySelectorAll("ol, ul");
  if (lists.length === 0) return false;
  root.querySelectorAll("ul").forEach((ul) => ul.classList.add("doc-bul"));
  const measure = emMeasurer(pdfFontStacks().bodyStack);
  const counters = new Map<Element, number[]>();
  root.querySelectorAll("ol").forEach((ol) => {
    const parent = ol.parentElement;
    const item = parent?.tagName === "LI" ? parent : (parent?.closest("li") ?? null);
    const prefix = item && item.parentElement?.tagName === "OL" ? (counters.get(item) ?? []) : [];
    const startAttr = ol.getAttribute("start");
    const parsed = startAttr === null ? NaN : parseInt(startAttr, 10);
    let n = Number.isNaN(parsed) ? 1 : parsed;
    let widest = 0;
    for (const li of Array.from(ol.children)) {
      if (li.tagName !== "LI") continue;
      const mine = [...prefix, n++];
      counters.set(li, mine);
      const label = joinListCounters(mine);
      li.setAttribute("data-num", label);
      widest = Math.max(widest, measure(label));
    }
    ol.classList.add("doc-num");
    (ol as HTMLElement).style.setProperty("--hang", `${(widest + 0.4).toFixed(3)}em`);
  });
  return true;
}
