// Diagrams in exports: the source gets a directive so labels render as SVG
// text in the export fonts; PDF and print take the SVG, Word takes a PNG.
import { pdfFontStacks } from "./typography";

// The editor's own mermaid setup, loaded only when a note has a diagram.
async function renderer(source: string): Promise<{ svg?: string; error?: string }> {
  const { renderMermaid } = await import("../editor");
  return renderMermaid(source);
}

export function exportSource(source: string): string {
  const font = pdfFontStacks().bodyStack.replace(/'/g, "");
  const config = { htmlLabels: false, flowchart: { htmlLabels: false }, fontFamily: font, themeVariables: { fontFamily: font } };
  const directive = `%%{init: ${JSON.stringify(config)}}%%\n`;
  const front = /^\s*---\r?\n[\s\S]*?\r?\n---(\r?\n|$)/.exec(source);
  if (!front) return directive + source;
  const head = front[0].endsWith("\n") ? front[0] : front[0] + "\n";
  return head + directive + source.slice(front[0].length);
}

export async function mermaidSvgForExport(source: string): Promise<string | null> {
  try {
    const out = await renderer(exportSource(source));
    return out.error || !out.svg ? null : out.svg;
  } catch {
    return null;
  }
}

export type PngImage = { data: Uint8Array; width: number; height: number };

export async function svgToPng(svg: string, scale = 2): Promise<PngImage> {
  const root = new DOMParser().parseFromString(svg, "image/svg+xml").documentElement;
  const box = (root.getAttribute("viewBox") ?? "").split(/[\s,]+/).filter(Boolean).map(Number);
  const useBox = box.length === 4 && box[2] > 0;
  const attr = (name: string, dflt: number) => {
    const v = parseFloat(root.getAttribute(name) ?? "");
    return Number.isFinite(v) && v > 0 ? v : dflt;
  };
  const width = useBox ? box[2] : attr("width", 600);
  const height = useBox && box[3] > 0 ? box[3] : attr("height", 400);
  root.setAttribute("width", String(width));
  root.setAttribute("height", String(height));
  root.removeAttribute("style");
  const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(root)], { type: "image/svg+xml" }));
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = Math.ceil(width * scale);
    canvas.height = Math.ceil(height * scale);
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("No canvas");
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
    if (!blob || blob.size === 0) throw new Error("Empty PNG");
    return { data: new Uint8Array(await blob.arrayBuffer()), width, height };
  } finally {
    URL.revokeObjectURL(url);
  }
}

export async function mermaidPngForExport(source: string, scale = 2): Promise<PngImage | null> {
  const svg = await mermaidSvgForExport(source);
  if (!svg) return null;
  try {
    return await svgToPng(svg, scale);
  } catch {
    return null;
  }
}

/** Each diagram code block that renders becomes a figure holding its SVG. */
export async function replaceMermaidBlocks(
  html: string,
  render: (source: string) => Promise<string | null> = mermaidSvgForExport,
): Promise<string> {
  // A long note without a diagram is not parsed for nothing.
  if (!html.includes("language-mermaid")) return html;
  const doc = new DOMParser().parseFromString(html, "text/html");
  const blocks = Array.from(doc.querySelectorAll("pre > code.language-mermaid"));
  if (blocks.length === 0) return html;
  await Promise.all(
    blocks.map(async (code) => {
      const source = code.textContent ?? "";
      if (!source.trim()) return;
      const svg = await render(source);
      if (!svg) return;
      const figure = doc.createElement("figure");
      figure.className = "doc-mermaid";
      figure.setAttribute("role", "img");
      figure.setAttribute("aria-label", "Diagram");
      figure.innerHTML = svg;
      code.parentElement?.replaceWith(figure);
    }),
  );
  return doc.body.innerHTML;
}
