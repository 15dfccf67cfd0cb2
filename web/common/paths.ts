// Path rules of the page. Two names that differ only in letter case are two
// different files here, so paths compare exactly; "/" and "\" count as the
// same separator where a path may come from either form.

/** Comparison key: separators unified, letter case kept. */
export function pathKey(path: string): string {
  return path.replace(/\\/g, "/");
}

/** Same file? Exact, with "/" and "\" alike. */
export function samePath(a: string | null | undefined, b: string | null | undefined): boolean {
  if (a == null || b == null) return false;
  return pathKey(a) === pathKey(b);
}

/** A folder path without its trailing separators ("/" alone stays "/"). */
export function trimTrailingSeparators(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, "");
  return trimmed === "" && path !== "" ? path[0] : trimmed;
}

/** A new path inside a folder: the folder without trailing separators, "/", the name. */
export function joinPath(folder: string, name: string): string {
  return `${folder.replace(/[/\\]+$/, "")}/${name}`;
}

/** Is `path` the folder itself or inside it? (Separators alike, case exact.) */
export function isInsideFolder(path: string, folder: string): boolean {
  const p = pathKey(path).replace(/\/+$/, "");
  const f = pathKey(folder).replace(/\/+$/, "");
  if (f === "") return p.startsWith("/") || p === "";
  return p === f || p.startsWith(f + "/");
}

/** The file name: the last segment after "/" or "\". */
export function fileNameOf(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? path : path.slice(i + 1);
}

/** The folder part of a path (without the separator), or "" for a bare name. */
export function parentOf(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  if (i < 0) return "";
  return i === 0 ? path[0] : path.slice(0, i);
}
