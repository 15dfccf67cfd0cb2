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

/** A source as the file system will read it: percent escapes decoded, "\\" read as "/". */
function decodedSource(source: string): string {
  let text = source.trim();
  try {
    text = decodeURIComponent(text);
  } catch {
    // A lone "%" is part of the file's name.
  }
  return text.replace(/\\/g, "/");
}

/**
 * The absolute path of a relative image source, or null. A picture may sit in
 * the note's folder, below it, or in the folder right above it, never further
 * out. The source is decoded before it is looked at, so an escaped ".." or "/"
 * counts as what it becomes on disk.
 */
export function resolveImagePath(source: string, notePath: string): string | null {
  if (!source || !notePath) return null;
  let src = decodedSource(source);
  if (src === "" || [...src].some((ch) => ch < " ")) return null;
  if (/^[a-z]:\//i.test(src) || src.startsWith("/")) return null;
  let base = folderOf(notePath);
  if (src.startsWith("./")) src = src.slice(2);
  if (src.startsWith("../")) {
    src = src.slice(3);
    const slash = base.lastIndexOf("/");
    if (slash < 0) return null;
    base = base.slice(0, slash);
  }
  const segments = src.split("/");
  if (segments.some((s) => s === "" || s === "." || s === "..")) return null;
  const baseParts = base.split("/");
  const parts = [...baseParts, ...segments];
  if (parts.length <= baseParts.length || baseParts.some((p, i) => parts[i] !== p)) return null;
  return parts.join("/");
}

/**
 * The farthest folder a note's picture may really lie in: the folder above
 * the note's. The text of a source is judged here; where a link on disk leads
 * only the host can judge, against this folder ("" for a bare name).
 */
export function pictureRoot(notePath: string): string {
  const base = folderOf(notePath);
  const slash = base.lastIndexOf("/");
  if (slash < 0) return "";
  return slash === 0 ? "/" : base.slice(0, slash);
}

/** A URL the page can load for a relative image source, or null. */
export async function localImageUrl(source: string, notePath: string | null): Promise<string | null> {
  if (!isDesktopRuntime() || !notePath) return null;
  const path = resolveImagePath(source, notePath);
  return path ? localFileUrl(path, pictureRoot(notePath)) : null;
}

export function imageDataUri({ ext, base64 }: { ext: string; base64: string }): string {
  const type = ext === "jpg" ? "jpeg" : ext === "svg" ? "svg+xml" : ext;
  return `data:image/${type};base64,${base64}`;
}

/** Sources the page loads as they are, without resolving them against the note. */
export function isDirectImageSource(source: string): boolean {
  return /^(https?|data|blob|asset):/i.test(source);
}
