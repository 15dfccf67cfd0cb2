// The image links of a note, found through the Markdown parser, and the
// rewrites that move pictures into files: data URIs and remembered web
// pictures at a note's first save, relative pictures when a note is saved
// under another folder.
import { cmd } from "../../host";
import { imageFolder, pictureRoot, resolveImagePath, sameFolder, samePath } from "./imagePaths";
import { fetchImageData, linkDestination, saveImage } from "./pasteImages";

import { imageRefs, type ImageRef } from "./imageRefs";

export { imageRefs, type ImageRef };
export type Replacement = { from: number; to: number; insert: string };
export type ImageRewrite = { replacements: Replacement[]; done: number; failed: number };

export function applyReplacements(text: string, replacements: readonly Replacement[]): string {
  const sorted = [...replacements].sort((a, b) => a.from - b.from);
  let out = "";
  let at = 0;
  for (const r of sorted) {
    out += text.slice(at, r.from) + r.insert;
    at = r.to;
  }
  return out + text.slice(at);
}

export const isDataImage = (url: string) => /^data:image\//i.test(url);

export function isRelativeImage(url: string): boolean {
  return url !== "" && !/^[a-z][a-z0-9+.-]*:/i.test(url) && !/^[/\\#]/.test(url);
}

export function countEmbeddedImages(markdown: string): number {
  return imageRefs(markdown).filter((r) => isDataImage(r.url)).length;
}

/** The replacement of a destination: written so the name stays one destination. */
function destinationReplacement(markdown: string, ref: ImageRef, target: string): Replacement {
  const bracketed = markdown[ref.from - 1] === "<" && markdown[ref.to] === ">";
  const insert = linkDestination(target);
  // A destination already between angle brackets keeps them, so only the inside changes.
  if (bracketed) return { from: ref.from - 1, to: ref.to + 1, insert: insert.startsWith("<") ? insert : `<${insert}>` };
  return { from: ref.from, to: ref.to, insert };
}

async function rewriteImageRefs(
  markdown: string,
  keep: (url: string) => boolean,
  transform: (url: string) => Promise<string | null>,
): Promise<ImageRewrite> {
  const refs = imageRefs(markdown).filter((r) => keep(r.url));
  const results = new Map<string, string | null>();
  let done = 0;
  let failed = 0;
  for (const r of refs) {
    if (results.has(r.url)) continue;
    let out: string | null;
    try {
      out = (await transform(r.url)) || null;
    } catch {
      out = null;
    }
    results.set(r.url, out);
    if (out) done++;
    else failed++;
  }
  const replacements: Replacement[] = [];
  for (const r of refs) {
    const out = results.get(r.url);
    if (out) replacements.push(destinationReplacement(markdown, r, out));
  }
  return { replacements, done, failed };
}

/** Data URIs (and the extra web addresses) become files in the note's image folder. */
export function extractEmbeddedImages(markdown: string, notePath: string, extra?: ReadonlySet<string>): Promise<ImageRewrite> {
  const folder = imageFolder(notePath);
  return rewriteImageRefs(
    markdown,
    (url) => isDataImage(url) || (extra?.has(url) ?? false),
    async (url) => {
      const data = await fetchImageData(url);
      return data ? `assets/${await saveImage(folder, data, "image")}` : null;
    },
  );
}

/** Relative pictures of a note saved under another folder are copied beside the new note. */
export function copyImagesForMove(markdown: string, oldPath: string, newPath: string): Promise<ImageRewrite> {
  if (sameFolder(oldPath, newPath)) return Promise.resolve({ replacements: [], done: 0, failed: 0 });
  const folder = imageFolder(newPath);
  return rewriteImageRefs(
    markdown,
    (url) => {
      if (!isRelativeImage(url)) return false;
      const from = resolveImagePath(url, oldPath);
      if (!from) return false;
      const there = resolveImagePath(url, newPath);
      return there === null || !samePath(there, from);
    },
    async (url) => {
      const src = resolveImagePath(url, oldPath) as string;
      return `assets/${await cmd.copyFileInto({ src, destDir: folder, root: pictureRoot(oldPath) })}`;
    },
  );
}

/** Decoded size of a data URI's payload. */
export function dataUriBytes(uri: string): number {
  const comma = uri.indexOf(",");
  const payload = comma < 0 ? "" : uri.slice(comma + 1);
  const padding = payload.endsWith("==") ? 2 : payload.endsWith("=") ? 1 : 0;
  return Math.max(0, Math.floor((payload.length * 3) / 4) - padding);
}
