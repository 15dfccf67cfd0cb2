// Where a note's pictures live: the "assets" folder beside the note, and image
// sources resolved against the note's path. Folders are compared exactly, as
// the file system does here: two folders that differ in case are two folders.
import { isDesktopRuntime, localFileUrl } from "../../host";

/** The folder of a path ("/" separators, no trailing one); a bare name is its own folder. */
function folderOf(path: string): string {
  const p = path.replace(/\\/g, "/").replace(/\/+$/, "");
  const slash = p.lastIndexOf("/");
  return slash < 0 ? p : p.slice(0, slash);
}

/** The image folder of a note: its folder and "/assets". */
export function imageFolder(notePath: string): string {
  const p = notePath.replace(/[^/\\]*$/, "").replace(/[/\\]+$/, "");
  return `${p}/assets`;
}

/** Whether two notes sit in the same folder. */
export function sameFolder(a: string, b: string): boolean {
  return folderOf(a) === folderOf(b);
}

export function samePath(a: string, b: string): boolean {
  return a.replace(/\\/g, "/") === b.replace(/\\/g, "/");
}

/**
 * The absolute path of a relative image source, or null. A picture may sit in
 * the note's folder, below it, or in the folder right above it, never further out.
 */
export function resolveImagePath(source: string, notePath: string): string | null {
  if (!source || !notePath) return null;
  if (/^[a-z]:[\\/]/i.test(source) || /^[\\/]/.test(source)) return null;
  let base = folderOf(notePath);
  let src = source.replace(/\\/g, "/").trim();
  if (src === "") return null;
  if (src.startsWith("./")) src = src.slice(2);
  if (src.startsWith("../")) {
    src = src.slice(3);
    const slash = base.lastIndexOf("/");
    if (slash < 0) return null;
    base = base.slice(0, slash);
  }
  const segments = src.split("/");
  if (segments.some((s) => s === "" || s === "." || s === "..")) return null;
  let name: string[];
  try {
    name = segments.map((s) => decodeURIComponent(s));
  } catch {
    name = segments;
  }
  const out = `${base}/${name.join("/")}`;
  return out.startsWith(`${base}/`) ? out : null;
}

/** A URL the page can load for a relative image source, or null. */
export async function localImageUrl(source: string, notePath: string | null): Promise<string | null> {
  if (!isDesktopRuntime() || !notePath) return null;
  const path = resolveImagePath(source, notePath);
  return path ? localFileUrl(path) : null;
}

export function imageDataUri({ ext, base64 }: { ext: string; base64: string }): string {
  const type = ext === "jpg" ? "jpeg" : ext === "svg" ? "svg+xml" : ext;
  return `data:image/${type};base64,${base64}`;
}

/** Sources the page loads as they are, without resolving them against the note. */
export function isDirectImageSource(source: string): boolean {
  return /^(https?|data|blob|asset):/i.test(source);
}
