// Word export: the note's Markdown tree turned into a .docx in one of the two
// presets, with its pictures and diagrams embedded as images.
import type { FileChild, IParagraphOptions, ParagraphChild } from "docx";
import { defaultExportPath } from "../common/exportPaths";
import { sniffPicture, type PictureKind } from "../common/pictureBytes";
import { cmd, saveDialog } from "../host";
import { pictureAsPng } from "./pictureAsPng";
import { webPictureBytes } from "./webPictures";
import { localImageUrl } from "../editor";
import { docxBodyPoints, docxColours, docxFonts, docxStyles, emMeasurer } from "./typography";

type Docx = typeof import("docx");
type MdNode = {
  type: string;
  value?: string;
  url?: string;
  alt?: string | null;
  depth?: number;
  lang?: string | null;
  ordered?: boolean | null;
  start?: number | null;
  checked?: boolean | null;
  children?: MdNode[];
};
export type Picture = { data: Uint8Array; type: "jpg" | "gif" | "bmp" | "png"; width: number; height: number };

const MAX_WIDTH = 600;
// The kinds a Word part holds as they are; any other picture goes in as a PNG.
const WORD_KINDS = new Set<PictureKind>(["png", "jpeg", "gif", "bmp"]);
const TOP_TEXT_LEFT = 120;

/** Fits a picture into the page width, keeping its proportions. */
export function fitPicture(width: number, height: number): { width: number; height: number } {
  if (width <= MAX_WIDTH) return { width: Math.round(width), height: Math.round(height) };
  return { width: MAX_WIDTH, height: Math.round((height * MAX_WIDTH) / width) };
}

/** The widest label of a list from `start` with `count` items, as eights: "88." for 3 to 14. */
export function labelPattern(start: number, count: number, parent: string | null): string {
  const eights = "8".repeat(String(Math.max(1, start + count - 1)).length);
  return parent === null ? `${eights}.` : `${parent.replace(/\.$/, "")}.${eights}`;
}

export function levelPattern(level: number): string {
  return level === 0 ? "8." : Array.from({ length: level + 1 }, () => "8").join(".");
}

export function pictureType(mime: string): Picture["type"] {
  const m = mime.toLowerCase();
  if (m.includes("jpeg") || m.includes("jpg")) return "jpg";
  if (m.includes("gif")) return "gif";
  if (m.includes("bmp")) return "bmp";
  return "png";
}

/**
 * The picture's type from its first bytes; the answer's MIME type only when
 * the bytes say nothing (a local file read in the window comes without one).
 */
export function pictureTypeOf(bytes: Uint8Array, mime: string): Picture["type"] {
  const starts = (...sig: number[]) => sig.every((b, i) => bytes[i] === b);
  if (starts(0x89, 0x50, 0x4e, 0x47)) return "png";
  if (starts(0xff, 0xd8, 0xff)) return "jpg";
  if (starts(0x47, 0x49, 0x46, 0x38)) return "gif";
  if (starts(0x42, 0x4d)) return "bmp";
  return pictureType(mime);
}

// Scripts that Word sets right to left: Hebrew, Arabic, Syriac, Thaana, NKo and their presentation forms.
const RTL_TEXT = /[\u0590-\u08ff\ufb1d-\ufdff\ufe70-\ufeff]/;

type Marks = { bold?: boolean; italics?: boolean; strike?: boolean };
type ListCtx = { numbered: boolean; level: number; ref?: { reference: string; instance: number; depth: number }; pattern?: string; textLeft: number; hanging: number };

function walk(node: MdNode, visit: (n: MdNode) => void) {
  visit(node);
  node.children?.forEach((c) => walk(c, visit));
}

async function pageFetchBytes(url: string): Promise<{ bytes: Uint8Array; mime: string } | null> {
  try {
    const res = await fetch(url);
    if (!res.ok) return null;
    const blob = await res.blob();
    return { bytes: new Uint8Array(await blob.arrayBuffer()), mime: blob.type };
  } catch {
    return null;
  }
}

async function loadPicture(url: string, notePath: string | null): Promise<Picture | null> {
  let target = url;
  if (!/^(data:|https?:)/i.test(url)) {
    const local = await localImageUrl(url, notePath).catch(() => null);
    if (!local) return null;
    target = local;
  }
  // A web picture comes through the native side only, which holds it to the
  // limit as it arrives; a refused one is not fetched again without a limit.
  const got = /^https?:/i.test(target) ? await webPictureBytes(target) : await pageFetchBytes(target);
  // A file named like a picture may hold anything: only a picture goes in.
  const kind = got ? sniffPicture(got.bytes) : null;
  if (!got || !kind) return null;
  if (!WORD_KINDS.has(kind)) {
    const png = await pictureAsPng(got.bytes, kind);
    return png ? { data: png.data, type: "png", ...fitPicture(png.width, png.height) } : null;
  }
  const type = pictureTypeOf(got.bytes, got.mime);
  let size = { width: 600, height: 600 };
  try {
    const bitmap = await createImageBitmap(new Blob([got.bytes as BlobPart]));
    size = { width: bitmap.width, height: bitmap.height };
    bitmap.close();
  } catch {
    // Undecodable here; Word may still show it.
  }
  return { data: got.bytes, type, ...fitPicture(size.width, size.height) };
}

async function renderDiagrams(sources: string[]): Promise<Map<string, Picture>> {
  const out = new Map<string, Picture>();
  if (sources.length === 0) return out;
  const { mermaidPngForExport } = await import("./diagrams");
  await Promise.all(
    sources.map(async (s) => {
      const png = await mermaidPngForExport(s, 2);
      if (png) out.set(s, { data: png.data, type: "png", ...fitPicture(png.width, png.height) });
    }),
  );
  return out;
}

export async function buildDocxBase64(text: string, notePath: string | null, preset = "sarabun-th"): Promise<string> {
  return (await buildDocx(text, notePath, preset)).base64;
}

/** The document, and how many distinct pictures could not be loaded into it. */
export async function buildDocx(
  text: string,
  notePath: string | null,
  preset = "sarabun-th",
): Promise<{ base64: string; missing: number }> {
  const [d, tree] = await Promise.all([
    import("docx"),
    import("./markdownTree").then(({ parseMarkdown }) => parseMarkdown(text) as unknown as MdNode),
  ]);
  const urls = new Set<string>();
  const diagrams = new Set<string>();
  walk(tree, (n) => {
    if (n.type === "image" && n.url) urls.add(n.url);
    if (n.type === "code" && n.lang === "mermaid" && (n.value ?? "").trim()) diagrams.add(n.value!);
  });
  const pictures = new Map<string, Picture>();
  const [, diagramPics] = await Promise.all([
    Promise.all([...urls].map(async (u) => {
      const p = await loadPicture(u, notePath);
      if (p) pictures.set(u, p);
    })),
    renderDiagrams([...diagrams]),
  ]);
  const base64 = await new DocxBuilder(d, preset, pictures, diagramPics).build(tree);
  return { base64, missing: urls.size - pictures.size };
}

class DocxBuilder {
  private colours = docxColours();
  private em: number;
  private measure: (t: string) => number;
  private starts: number[] = [];
  private instances = 0;

  constructor(private d: Docx, private preset: string, private pictures: Map<string, Picture>, private diagrams: Map<string, Picture>) {
    this.em = docxBodyPoints(preset) * 20;
    this.measure = emMeasurer(`"${docxFonts(preset).latin}", sans-serif`);
  }

  private hang(pattern: string) {
    return Math.round((this.measure(pattern) + 0.4) * this.em);
  }

  private bulletIndent() {
    return Math.round(Math.max(240, 0.9 * this.em));
  }

  async build(tree: MdNode): Promise<string> {
    const d = this.d;
    const children = (tree.children ?? []).flatMap((n) => this.block(n, null));
    if (this.starts.length === 0) this.starts.push(1);
    const config = this.starts.map((start) => ({
      reference: `ordered-${start}`,
      levels: Array.from({ length: 9 }, (_, level) => {
        let left = TOP_TEXT_LEFT;
        for (let i = 0; i <= level; i++) left += this.hang(levelPattern(i));
        return {
          level,
          format: d.LevelFormat.DECIMAL,
          text: level === 0 ? "%1." : Array.from({ length: level + 1 }, (_, i) => `%${i + 1}`).join("."),
          start: level === 0 ? start : 1,
          alignment: d.AlignmentType.START,
          style: { paragraph: { indent: { left, hanging: this.hang(levelPattern(level)) } } },
        };
      }),
    }));
    const doc = new d.Document({
      styles: docxStyles(this.preset) as never,
      numbering: { config },
      sections: [{ children }],
    });
    return d.Packer.toBase64String(doc);
  }

  /**
   * A run of the note's text, marked as complex script so Word sets all of it
   * in the style's complex-script font and size (Latin letters included), and
   * right to left where the text is written so.
   */
  private textRun(options: { text: string } & Marks & { font?: Record<string, string>; size?: number }) {
    const d = this.d;
    const run = new d.TextRun({ ...options, ...(RTL_TEXT.test(options.text) ? { rightToLeft: true } : {}) });
    // The library has no option for the run's w:cs mark; it belongs after w:rtl,
    // the last property these runs may carry.
    (run as unknown as { properties: { push(item: unknown): void } }).properties.push(new d.OnOffElement("w:cs", true));
    return run;
  }

  private runs(node: MdNode, marks: Marks): ParagraphChild[] {
    const d = this.d;
    switch (node.type) {
      case "text":
        return [this.textRun({ text: (node.value ?? "").replace(/[ \t]*\r?\n[ \t]*/g, " "), ...marks })];
      case "strong":
        return this.inline(node, { ...marks, bold: true });
      case "emphasis":
        return this.inline(node, { ...marks, italics: true });
      case "delete":
        return this.inline(node, { ...marks, strike: true });
      case "inlineCode":
        return [this.textRun({ text: node.value ?? "", ...marks })];
      case "break":
        return [new d.TextRun({ break: 1 })];
      case "html":
        return /^<br\s*\/?>$/i.test((node.value ?? "").trim()) ? [new d.TextRun({ break: 1 })] : [];
      case "link":
        return [new d.ExternalHyperlink({ link: node.url ?? "", children: this.inline(node, marks) as never })];
      case "image": {
        const p = node.url ? this.pictures.get(node.url) : undefined;
        return p ? [new d.ImageRun({ type: p.type, data: p.data, transformation: { width: p.width, height: p.height } } as never)] : [];
      }
      default:
        return this.inline(node, marks);
    }
  }

  private inline(node: MdNode, marks: Marks = {}): ParagraphChild[] {
    return (node.children ?? []).flatMap((c) => this.runs(c, marks));
  }

  private block(node: MdNode, list: ListCtx | null): FileChild[] {
    const d = this.d;
    switch (node.type) {
      case "heading": {
        const depth = Math.min(6, Math.max(1, node.depth ?? 1));
        return [new d.Paragraph({ heading: `Heading${depth}` as never, children: this.inline(node) })];
      }
      case "paragraph":
        return [new d.Paragraph({ children: this.inline(node), ...(list ? { indent: { left: list.textLeft } } : {}) })];
      case "list":
        return this.list(node, list);
      case "blockquote":
        return (node.children ?? []).flatMap((c) =>
          c.type === "paragraph" || c.type === "heading"
            ? [new d.Paragraph({
                children: this.inline(c, { italics: true }),
                border: { left: { style: d.BorderStyle.SINGLE, size: 18, color: this.colours.accent, space: 8 } },
                indent: { left: 120 },
              })]
            : this.block(c, list),
        );
      case "code": {
        const pic = node.lang === "mermaid" ? this.diagrams.get(node.value ?? "") : undefined;
        if (pic) {
          return [new d.Paragraph({
            alignment: d.AlignmentType.CENTER,
            spacing: { before: 120, after: 120 },
            children: [new d.ImageRun({
              type: "png",
              data: pic.data,
              transformation: { width: pic.width, height: pic.height },
              altText: { name: "Diagram", title: "Diagram", description: node.value ?? "" },
            })],
          })];
        }
        const font = { ascii: "Tahoma", hAnsi: "Tahoma", cs: "Tahoma", eastAsia: "Tahoma" };
        return (node.value ?? "").split("\n").map((line) => new d.Paragraph({
          shading: { type: d.ShadingType.CLEAR, color: "auto", fill: this.colours.codeBg },
          spacing: { before: 0, after: 0 },
          ...(list ? { indent: { left: list.textLeft } } : {}),
          children: [this.textRun({ text: line || " ", font, size: 20 })],
        }));
      }
      case "table":
        return [this.table(node)];
      case "thematicBreak":
        return [new d.Paragraph({ children: [], border: { bottom: { style: d.BorderStyle.SINGLE, size: 6, color: "CCCCCC", space: 1 } } })];
      case "html":
        return [new d.Paragraph({ children: [this.textRun({ text: node.value ?? "" })] })];
      default:
        return (node.children ?? []).flatMap((c) => this.block(c, list));
    }
  }

  private list(node: MdNode, parent: ListCtx | null): FileChild[] {
    const d = this.d;
    const level = parent ? parent.level + 1 : 0;
    const items = node.children ?? [];
    let ctx: ListCtx;
    if (node.ordered) {
      let ref: ListCtx["ref"];
      let pattern: string;
      if (parent?.numbered && parent.ref) {
        ref = { ...parent.ref, depth: Math.min(8, parent.ref.depth + 1) };
        pattern = labelPattern(1, items.length, parent.pattern ?? "8.");
      } else {
        const raw = node.start;
        const start = raw == null ? 1 : Number.isFinite(raw) ? Math.max(0, Math.floor(raw)) : 0;
        if (!this.starts.includes(start)) this.starts.push(start);
        ref = { reference: `ordered-${start}`, instance: this.instances++, depth: 0 };
        pattern = labelPattern(start, items.length, null);
      }
      const hanging = this.hang(pattern);
      ctx = { numbered: true, level, ref, pattern, hanging, textLeft: (parent?.textLeft ?? TOP_TEXT_LEFT) + hanging };
    } else {
      const hanging = this.bulletIndent();
      ctx = { numbered: false, level, hanging, textLeft: (parent?.textLeft ?? TOP_TEXT_LEFT) + hanging };
    }
    return items.flatMap((item) => {
      let first = true;
      return (item.children ?? []).flatMap((child) => {
        if (child.type !== "paragraph") return this.block(child, ctx);
        const runs = this.inline(child);
        if (!first) return [new d.Paragraph({ children: runs, indent: { left: ctx.textLeft } })];
        first = false;
        const prefix = item.checked === true ? "☑ " : item.checked === false ? "☐ " : "";
        const opts: IParagraphOptions = {
          children: prefix ? [new d.TextRun({ text: prefix }), ...runs] : runs,
          indent: { left: ctx.textLeft, hanging: ctx.hanging },
          ...(ctx.numbered && ctx.ref
            ? { numbering: { reference: ctx.ref.reference, level: ctx.ref.depth, instance: ctx.ref.instance } }
            : { bullet: { level: Math.min(level, 8) } }),
        };
        return [new d.Paragraph(opts)];
      });
    });
  }

  private table(node: MdNode) {
    const d = this.d;
    const line = { style: d.BorderStyle.SINGLE, size: 4, color: "D0D7DE" };
    return new d.Table({
      width: { size: 100, type: d.WidthType.PERCENTAGE },
      borders: { top: line, bottom: line, left: line, right: line, insideHorizontal: line, insideVertical: line },
      rows: (node.children ?? []).map((row, r) => {
        const cells = row.children ?? [];
        return new d.TableRow({
          children: cells.map((cell) => new d.TableCell({
            width: { size: Math.floor(100 / cells.length), type: d.WidthType.PERCENTAGE },
            ...(r === 0 ? { shading: { type: d.ShadingType.CLEAR, color: "auto", fill: this.colours.tableHeader } } : {}),
            children: [new d.Paragraph({ children: this.inline(cell, r === 0 ? { bold: true } : {}) })],
          })),
        });
      }),
    });
  }
}

export type DocxExportResult = { status: "ok"; missing: number } | { status: "cancelled" };

export async function exportDocx(text: string, path: string | null, baseName: string, preset = "sarabun-th"): Promise<DocxExportResult> {
  const target = await saveDialog({
    defaultPath: defaultExportPath(path, `${baseName || "Document"}.docx`),
    filters: [{ name: "Word", extensions: ["docx"] }],
  });
  if (!target) return { status: "cancelled" };
  const { base64: dataBase64, missing } = await buildDocx(text, path, preset);
  await cmd.writeBinaryFile({ path: target, dataBase64 });
  return { status: "ok", missing };
}
