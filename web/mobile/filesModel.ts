// Plain rules of the mobile files browser: where "Up" goes, what the filter
// keeps, how a row looks, what a new file is called.
import { fileNameOf } from "../common/paths";
import { vaultDisplayNames } from "../common/vault";
import { isVaultUri, parseVaultUri, vaultUri } from "../common/vault";
import type { DirEntry, MobileExtVault } from "./files";

const trimEnd = (path: string) => path.replace(/[/\\]+$/, "");

/** The folder above `folder`, never above `root` (a shorter path is the root). */
export function upPath(root: string, folder: string): string {
  const here = trimEnd(folder);
  const cut = Math.max(here.lastIndexOf("/"), here.lastIndexOf("\\"));
  const up = cut < 0 ? "" : here.slice(0, cut);
  const top = trimEnd(root);
  return up.length <= top.length ? root : up;
}

export function isAtRoot(root: string, folder: string): boolean {
  return trimEnd(root) === trimEnd(folder);
}

/** The current folder's own name, as the top bar shows it below the root. */
export function folderTitle(folder: string): string {
  return fileNameOf(trimEnd(folder)) || folder;
}

export function filterEntries(entries: readonly DirEntry[], filter: string): DirEntry[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return [...entries];
  return entries.filter((e) => e.name.toLowerCase().includes(needle));
}

const CODE_EXTENSIONS = new Set([
  "js", "ts", "tsx", "jsx", "json", "py", "rs", "go", "css", "htm", "html", "yml", "yaml", "sh", "toml", "xml",
]);

export type RowKind = "folder" | "plan" | "markdown" | "code" | "file";

export function rowKind(e: DirEntry): RowKind {
  if (e.isDir) return "folder";
  if (e.isPlan) return "plan";
  const lower = e.name.toLowerCase();
  if (lower.endsWith(".md")) return "markdown";
  const dot = lower.lastIndexOf(".");
  return dot > 0 && CODE_EXTENSIONS.has(lower.slice(dot + 1)) ? "code" : "file";
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

/** "note-20250131-094502": the prefix and the local time to the second. */
export function timestampedName(prefix: string, at: Date): string {
  const day = `${at.getFullYear()}${pad(at.getMonth() + 1)}${pad(at.getDate())}`;
  const time = `${pad(at.getHours())}${pad(at.getMinutes())}${pad(at.getSeconds())}`;
  return `${prefix}${day}-${time}`;
}

/** A file name without its extension ("" stays ""). */
export function stemOf(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? name.slice(0, dot) : name;
}

/** The title of a root: "Files" for the app's folder, a picked folder's distinct name otherwise. */
export function rootTitle(root: string, notesRoot: string, vaults: readonly MobileExtVault[]): string {
  if (!isVaultUri(root) || root === notesRoot) return "Files";
  const id = parseVaultUri(root).bookmarkId;
  const names = vaultDisplayNames(vaults.map((v) => ({ id: v.bookmarkId, name: v.name, path: v.displayPath || v.name })));
  return names.get(id) ?? vaults.find((v) => v.bookmarkId === id)?.name ?? id;
}

/** A newly picked folder goes first; an older entry for the same folder is dropped. */
export function addPickedFolder(list: readonly MobileExtVault[], picked: MobileExtVault): MobileExtVault[] {
  return [picked, ...list.filter((v) => v.bookmarkId !== picked.bookmarkId)];
}

export const pickedFolderRoot = (v: MobileExtVault) => vaultUri(v.bookmarkId);
