// Word takes PNG, JPEG, GIF and BMP parts; a picture of any other kind (WebP,
// SVG, ...) is drawn onto a canvas in the page and goes in as a PNG at its own
// size, so the part's bytes are what its name and content type say.
import type { PictureKind } from "../common/pictureBytes";

const CSS_UNITS: Record<string, number> = { "": 1, px: 1, pt: 96 / 72, pc: 16, in: 96, cm: 96 / 2.54, mm: 96 / 25.4 };

/** An absolute length in CSS pixels; null for a percentage, an em or anything unreadable. */
function cssLength(value: string | null): number | null {
  const m = /^\s*([0-9]*\.?[0-9]+(?:e[+-]?\d+)?)\s*([a-z]*)\s*$/i.exec(value ?? "");
  if (!m) return null;
  const unit = CSS_UNITS[m[2].toLowerCase()];
  const n = Number(m[1]) * (unit ?? NaN);
  return Number.isFinite(n) && n > 0 ? n : null;
}

/**
 * The size an SVG shows at on its own, as a browser sizes it: its width and
 * height; a missing one from the other and the viewBox's proportions; the
 * viewBox alone; 300 by 150 when it says nothing.
 */
export function svgOwnSize(svgText: string): { width: number; height: number } {
  const open = /<svg\b[^>]*>/i.exec(svgText)?.[0] ?? "";
  const attr = (name: string) => new RegExp(`\\s${name}\\s*=\\s*("([^"]*)"|'([^']*)')`, "i").exec(open);
  const value = (name: string) => {
    const m = attr(name);
    return m ? (m[2] ?? m[3] ?? "") : null;
  };
  const box = (value("viewBox") ?? "").trim().split(/[\s,]+/).map(Number);
  const ratio = box.length === 4 && box[2] > 0 && box[3] > 0 ? box[3] / box[2] : null;
  let width = cssLength(value("width"));
  let height = cssLength(value("height"));
  if (width && !height) height = ratio ? width * ratio : 150;
  if (height && !width) width = ratio ? height / ratio : 300;
  if (!width || !height) {
    if (ratio) return { width: box[2], height: box[3] };
    return { width: 300, height: 150 };
  }
  return { width, height };
}

async function drawnAsPng(source: CanvasImageSource, width: number, height: number, scale: number) {
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.ceil(width * scale));
  canvas.height = Math.max(1, Math.ceil(height * scale));
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.drawImage(source, 0, 0, canvas.width, canvas.height);
  const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
  return blob && blob.size > 0 ? new Uint8Array(await blob.arrayBuffer()) : null;
}

export type PngPicture = { data: Uint8Array; width: number; height: number };

/**
 * The picture as a PNG and the size it shows at, or null when this page cannot
 * decode it. An SVG is drawn at twice its size for print and keeps its own
 * size; its scripts never run (a picture drawn through an image element).
 */
export async function pictureAsPng(bytes: Uint8Array, kind: PictureKind): Promise<PngPicture | null> {
  try {
    if (kind === "svg") {
      const size = svgOwnSize(new TextDecoder().decode(bytes));
      const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "image/svg+xml" }));
      try {
        const img = new Image();
        img.src = url;
        await img.decode();
        const data = await drawnAsPng(img, size.width, size.height, 2);
        return data ? { data, ...size } : null;
      } finally {
        URL.revokeObjectURL(url);
      }
    }
    const bitmap = await createImageBitmap(new Blob([bytes as BlobPart]));
    try {
      const data = await drawnAsPng(bitmap, bitmap.width, bitmap.height, 1);
      return data ? { data, width: bitmap.width, height: bitmap.height } : null;
    } finally {
      bitmap.close();
    }
  } catch {
    return null;
  }
}
