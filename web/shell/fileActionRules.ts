// The rules of the desktop shell's file actions (the disk work itself is in
// web/files): names typed in prompts, what a rename or delete does to the open
// tabs and recent files, the check for files changed on disk, and the check a
// save makes before it overwrites a file.
import { normalizeNewlines, type FileStatResult } from "../files";
import { fileNameOf, isInsideFolder, joinPath, parentOf, pathKey, samePath, trimTrailingSeparators } from "../common/paths";
import type { ExternalChange, Tab } from "./tabs";
import { isEmailPath } from "../editor";
import type { ConfirmRequest } from "../ui/prompt";

/**
 * A name typed for a new or renamed item. It names one item inside the folder
 * it is created in, so it may not carry a separator or a parent step that would
 * put the file somewhere else. Returns the trimmed name, or an error sentence.
 */
export function checkItemName(raw: string | null | undefined): { name: string } | { error: string } | null {
  if (raw == null) return null;
  const name = raw.trim();
  if (name === "") return null;
  if (name.includes("/") || name.includes("\\")) return { error: 'A name cannot contain "/" or "\\".' };
  if (name.includes("..")) return { error: 'A name cannot contain "..".' };
  if (name.includes("\0")) return { error: "A name cannot contain a NUL character." };
  return { name };
}

/** Appends "." + ext when the name has no extension of its own. */
export function withDefaultExtension(name: string, ext: string): string {
  return /\.[^./\\]+$/.test(name) ? name : `${name}.${ext}`;
}

/** Where a file name's extension starts (its length when it has none); a leading dot starts no extension. */
export function stemLength(name: string): number {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? dot : name.length;
}

/** A file's new name: the typed one, given the old extension when it has none of its own. */
export function renamedFileName(oldName: string, typed: string): string {
  const stem = stemLength(oldName);
  return stem === oldName.length ? typed : withDefaultExtension(typed, oldName.slice(stem + 1));
}

/** The recent files after `from` became `to`: the item and everything inside a renamed folder follow it. */
export function recentAfterRename(recent: readonly string[], from: string, to: string): string[] {
  const old = trimTrailingSeparators(from);
  const moved = recent.map((p) => {
    if (samePath(p, old)) return to;
    if (isInsideFolder(p, old)) return joinPath(trimTrailingSeparators(to), p.slice(old.length + 1));
    return p;
  });
  return moved.filter((p, i) => moved.findIndex((q) => samePath(q, p)) === i);
}

/** The path a rename gives: the same folder, the new name. */
export function renamedPath(oldPath: string, newName: string): string {
  return joinPath(parentOf(trimTrailingSeparators(oldPath)), newName);
}

/** Tabs showing the item or anything inside it (a folder). */
export function tabsAffectedBy(tabs: readonly Tab[], path: string): Tab[] {
  return tabs.filter((t) => t.path !== null && (samePath(t.path, path) || isInsideFolder(t.path, path)));
}

/**
 * The tabs after `from` became `to`: the tab of the item itself takes the new
 * name, path and stamps; tabs inside a renamed folder follow it to the new place.
 */
export function tabsAfterRename(
  tabs: readonly Tab[],
  from: string,
  to: string,
  stat: FileStatResult | null,
): Tab[] {
  const fromKey = pathKey(trimTrailingSeparators(from));
  return tabs.map((t) => {
    if (t.path === null) return t;
    if (samePath(t.path, from)) {
      return {
        ...t,
        name: fileNameOf(to),
        path: to,
        diskMtime: stat ? stat.mtime : t.diskMtime,
        diskSize: stat ? stat.size : t.diskSize,
      };
    }
    if (isInsideFolder(t.path, from)) {
      const rest = pathKey(t.path).slice(fromKey.length);
      return { ...t, path: trimTrailingSeparators(to) + rest };
    }
    return t;
  });
}

/** The vault path copied for an item: the folder's name, then the path inside it. */
export function vaultRelativePath(path: string, folder: { name: string; path: string } | null): string {
  if (!folder) return path;
  const p = pathKey(path);
  const root = pathKey(folder.path);
  const at = p.indexOf(root);
  const inner = at < 0 ? p : p.slice(0, at) + p.slice(at + root.length);
  return `${folder.name}/${inner.replace(/^\/+/, "")}`;
}

// ---- Changes on disk ----

export interface DiskIo {
  stat(path: string): Promise<FileStatResult | null>;
  readText(path: string): Promise<string | null>;
  warn(tag: string, path: string, detail: unknown): void;
}

export interface ExternalCheckResult {
  /** Stamps taken over silently (unknown before, or a touch without a change of text). */
  adopt: Map<string, { mtime: number; size: number }>;
  queue: ExternalChange[];
}

export const EXTERNAL_CHANGE_TAG = "[ZUDOZE external-change]";

/** The console line that explains why a change was reported. */
export function externalChangeDetail(
  before: { mtime: number | null; size: number | null },
  after: FileStatResult,
  disk: string | null,
  saved: string,
): Record<string, unknown> {
  const base = { mtimeOld: before.mtime, mtimeNew: after.mtime, sizeOld: before.size, sizeNew: after.size };
  if (disk === null) {
    return { ...base, readFailed: true, summary: "read failed", firstDiff: -1, lenDisk: -1, lenSaved: saved.length };
  }
  const shorter = Math.min(disk.length, saved.length);
  let i = 0;
  while (i < shorter && disk[i] === saved[i]) i++;
  const around = (t: string) => JSON.stringify(t.slice(Math.max(0, i - 25), Math.min(t.length, i + 25)));
  return {
    ...base,
    readFailed: false,
    summary: `len disk=${disk.length} saved=${saved.length} firstDiff@${i}`,
    firstDiff: i,
    lenDisk: disk.length,
    lenSaved: saved.length,
    diskAround: around(disk),
    savedAround: around(saved),
  };
}

/**
 * Looks at every open file: a file gone since it was read is queued as
 * "deleted"; a file whose time or size moved is read, and queued as
 * "modified" only when its text differs from the text last read or written.
 */
export async function findExternalChanges(
  tabs: readonly Tab[],
  skip: { queued: ReadonlySet<string>; renaming: ReadonlySet<string> },
  io: DiskIo,
): Promise<ExternalCheckResult> {
  const adopt = new Map<string, { mtime: number; size: number }>();
  const queue: ExternalChange[] = [];
  for (const tab of tabs) {
    const path = tab.path;
    if (!path || skip.queued.has(tab.id) || isEmailPath(path) || skip.renaming.has(pathKey(path))) continue;
    let st: FileStatResult | null;
    try {
      st = await io.stat(path);
    } catch {
      continue;
    }
    const known = tab.diskMtime != null;
    if (!st) {
      if (known) queue.push({ tabId: tab.id, kind: "deleted", mtime: null, size: null });
      continue;
    }
    if (!known) {
      adopt.set(tab.id, { mtime: st.mtime, size: st.size });
      continue;
    }
    if (st.mtime === tab.diskMtime && st.size === tab.diskSize) continue;
    const disk = await io.readText(path);
    const saved = normalizeNewlines(tab.savedContent);
    if (disk !== null && normalizeNewlines(disk) === saved) {
      adopt.set(tab.id, { mtime: st.mtime, size: st.size });
      continue;
    }
    io.warn(EXTERNAL_CHANGE_TAG, path, externalChangeDetail({ mtime: tab.diskMtime ?? null, size: tab.diskSize ?? null }, st, disk, saved));
    queue.push({ tabId: tab.id, kind: "modified", mtime: st.mtime, size: st.size });
  }
  return { adopt, queue };
}

export type SaveCheck =
  | { ok: true; adopt?: { mtime: number; size: number } }
  | { ok: false; change: ExternalChange };

/**
 * Before a save overwrites a file: if the file moved on disk since the tab last
 * read or wrote it and its text is no longer the tab's saved text, another
 * program wrote it, and the save must not silently replace that.
 */
export async function checkBeforeSave(tab: Tab, io: Pick<DiskIo, "stat" | "readText">): Promise<SaveCheck> {
  if (!tab.path || tab.diskMtime == null) return { ok: true };
  let st: FileStatResult | null;
  try {
    st = await io.stat(tab.path);
  } catch {
    return { ok: true };
  }
  // Gone from disk: saving writes it anew.
  if (!st) return { ok: true };
  if (st.mtime === tab.diskMtime && st.size === tab.diskSize) return { ok: true };
  const disk = await io.readText(tab.path);
  if (disk !== null && normalizeNewlines(disk) === normalizeNewlines(tab.savedContent)) {
    return { ok: true, adopt: { mtime: st.mtime, size: st.size } };
  }
  return { ok: false, change: { tabId: tab.id, kind: "modified", mtime: st.mtime, size: st.size } };
}

/**
 * A save the native side refused because the file, or the folder it is in,
 * may not be written: the question that offers to save the text as another
 * file instead, or null for any other failure.
 */
export function readOnlySaveQuestion(name: string, message: string): ConfirmRequest | null {
  const what = /^Read-only file: /.test(message) ? "file" : /^Read-only folder: /.test(message) ? "folder" : null;
  if (!what) return null;
  return {
    title: what === "file" ? `${name} is read-only` : `The folder of ${name} is read-only`,
    detail: `${name} was not saved, and its ${what === "file" ? "text on disk" : "folder"} is unchanged. Save your text as another file?`,
    confirmLabel: "Save As…",
  };
}
