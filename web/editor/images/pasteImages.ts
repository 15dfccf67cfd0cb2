// Outside content turned into what a note can hold: what the clipboard holds,
// image bytes from clipboard files, data URIs and web addresses, saved into a
// folder through the native command, and pasted Markdown whose picture links
// are rewritten to the saved files.
import { bytesToBase64 } from "../../common/bytes";
import { clipboardReadImage, cmd, httpGet } from "../../host";
import { imageRefs } from "./imageRefs";

/** One image's bytes, ready to be written. */
export type ImageData = { base64: string; ext: string; bytes: number };

export type ClipboardClass = "none" | "imageOnly" | "rich";

/** Web pictures are refused past this size and this wait. */
export const WEB_IMAGE_LIMITS = { maxBytes: 20 * 1024 * 1024, timeoutMs: 15000 };

const STRUCTURE = "p,h1,h2,h3,h4,h5,h6,ul,ol,li,table,blockquote,pre,a,strong,em,code,figure";

function parseBody(html: string): HTMLElement | null {
  try {
    return new DOMParser().parseFromString(html, "text/html").body;
  } catch {
    return null;
  }
}

export function classifyHtml(html: string): ClipboardClass {
  if (!html || html.trim() === "") return "none";
  const body = parseBody(html);
  if (!body) return "none";
  const text = (body.textContent ?? "").trim();
  const images = body.querySelectorAll("img").length;
  const structure = body.querySelectorAll(STRUCTURE).length;
  if (text === "" && images > 0 && structure === 0) return "imageOnly";
  if (text !== "" || structure > 0) return "rich";
  return "none";
}

export function firstImageSrc(html: string): string | null {
  const body = parseBody(html);
  return body?.querySelector("img")?.getAttribute("src") ?? null;
}

export function extFromMime(mime: string): string {
  const m = mime.toLowerCase();
  if (m.includes("png")) return "png";
  if (m.includes("jpeg") || m.includes("jpg")) return "jpg";
  for (const ext of ["gif", "webp", "svg", "bmp", "avif"]) if (m.includes(ext)) return ext;
  if (m.includes("icon")) return "ico";
  return "png";
}

function extFromUrl(url: string): string {
  return /\.([a-z0-9]{2,5})(?=$|[?#])/i.exec(url)?.[1]?.toLowerCase() ?? "png";
}

/** The picture on the desktop clipboard, read by the host; null when there is none. */
export async function hostClipboardImage(): Promise<ImageData | null> {
  try {
    const { mime, base64 } = await clipboardReadImage();
    if (!base64) return null;
    return { base64, ext: extFromMime(mime), bytes: Math.floor((base64.length * 3) / 4) };
  } catch {
    return null;
  }
}

export async function blobToImageData(blob: Blob): Promise<ImageData> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  return { base64: bytesToBase64(bytes), ext: extFromMime(blob.type || "image/png"), bytes: bytes.length };
}

/** Image bytes from a data URI or a web address; null for anything else, and for every failure. */
export async function fetchImageData(source: string): Promise<ImageData | null> {
  try {
    if (/^data:/i.test(source)) return dataUriImage(source);
    if (/^https?:\/\//i.test(source)) {
      const reply = await httpGet(source, WEB_IMAGE_LIMITS);
      if (reply.status < 200 || reply.status > 299) return null;
      const type = reply.contentType;
      // A page or a script behind a picture's address is not a picture.
      if (type && !/^image\//i.test(type.trim())) return null;
      const ext = type ? extFromMime(type) : extFromMime(extFromUrl(source));
      return { base64: reply.base64, ext, bytes: Math.floor((reply.base64.length * 3) / 4) };
    }
    return null;
  } catch {
    return null;
  }
}

function dataUriImage(source: string): ImageData | null {
  const comma = source.indexOf(",");
  if (comma < 0) return null;
  const header = source.slice(5, comma);
  // Text, HTML or a script in a data URI must not end up saved as a .png file;
  // a URI that names no type is text, as data URIs without a type are.
  const mime = header.split(";")[0];
  if (!/^image\//i.test(mime)) return null;
  const payload = source.slice(comma + 1);
  if (/;base64/i.test(header)) {
    return { base64: payload, ext: extFromMime(mime), bytes: Math.floor((payload.length * 3) / 4) };
  }
  const utf8 = new TextEncoder().encode(decodeURIComponent(payload));
  return { base64: bytesToBase64(utf8), ext: extFromMime(mime), bytes: utf8.length };
}

/** Writes the image into the folder; the file name the native side chose. */
export function saveImage(folder: string, data: ImageData, stem = "pasted"): Promise<string> {
  return cmd.saveImageBytes({ destDir: folder, stem, ext: data.ext, dataBase64: data.base64 });
}

export async function downscaleToJpeg(blob: Blob, longestSide: number, quality: number): Promise<ImageData> {
  const url = URL.createObjectURL(blob);
  try {
    const img = new Image();
    img.src = url;
    try {
      await img.decode();
    } catch {
      throw new Error("Could not read the image");
    }
    const larger = Math.max(img.naturalWidth, img.naturalHeight) || 1;
    const scale = Math.min(1, longestSide / larger);
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round(img.naturalWidth * scale));
    canvas.height = Math.max(1, Math.round(img.naturalHeight * scale));
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("Canvas is unavailable");
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    const out = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/jpeg", quality));
    if (!out) throw new Error("Could not encode the image");
    const data = await blobToImageData(out);
    return { ...data, ext: "jpg" };
  } finally {
    URL.revokeObjectURL(url);
  }
}

/**
 * Saves the pictures of pasted Markdown into the folder and links the copies.
 * Pictures are fetched a few at a time so a page full of them neither waits
 * on each in turn nor floods the network.
 */
export async function localizeImages(
  markdown: string,
  folder: string,
  fetcher: (src: string) => Promise<ImageData | null> = fetchImageData,
): Promise<{ markdown: string; saved: number; failed: number }> {
  const refs = imageRefs(markdown).filter((r) => !r.url.startsWith("assets/"));
  const sources = [...new Set(refs.map((r) => r.url))];
  const fetched = await mapFewAtATime(sources, 4, fetcher);
  const mapped = new Map<string, string>();
  let saved = 0;
  let failed = 0;
  // Saving stays in document order, so the numbered names follow the note.
  for (let i = 0; i < sources.length; i++) {
    const src = sources[i];
    const data = fetched[i];
    if (!data) {
      if (/^(https?|data):/i.test(src)) failed++;
      continue;
    }
    try {
      mapped.set(src, `assets/${await saveImage(folder, data, "pasted")}`);
      saved++;
    } catch {
      failed++;
    }
  }
  let out = "";
  let at = 0;
  for (const r of refs) {
    const to = mapped.get(r.url);
    if (to === undefined) continue;
    // A destination in angle brackets loses them with its old text.
    const bracketed = markdown[r.from - 1] === "<" && markdown[r.to] === ">";
    const from = bracketed ? r.from - 1 : r.from;
    out += markdown.slice(at, from) + linkDestination(to);
    at = bracketed ? r.to + 1 : r.to;
  }
  return { markdown: out + markdown.slice(at), saved, failed };
}

async function mapFewAtATime<T, R>(items: readonly T[], width: number, fn: (item: T) => Promise<R>): Promise<R[]> {
  const results = new Array<R>(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await fn(items[i]);
    }
  };
  await Promise.all(Array.from({ length: Math.min(width, items.length) }, worker));
  return results;
}

/**
 * A link destination that stays one destination whatever the file is called:
 * names with blanks, brackets or parentheses go between angle brackets.
 */
export function linkDestination(path: string): string {
  return /[\s()<>[\]]/.test(path) ? `<${path.replace(/[<>]/g, (c) => encodeURIComponent(c))}>` : path;
}
