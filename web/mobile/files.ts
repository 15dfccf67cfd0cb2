// Every file operation of the mobile layout. Two kinds of roots look the same
// to the screens: the app's own folders (plain paths, the mobile workspace
// commands) and folders picked from the device's file provider (vault paths,
// the external-vault commands). Each operation chooses by the path's form.
// In a plain browser with "zudoze.mobileMock" on, fixed data stands in.
import { cmd, HOST_EVENTS, listen } from "../host";
import { fileNameOf } from "../common/paths";
import { readRaw, writeRaw } from "../common/settings";
import { isVaultUri, parseVaultUri, vaultUri } from "../common/vault";
import { isBrowserMock, MOCK_ROOTS } from "./platform";

export { isBrowserMock };

export type DirEntry = { name: string; path: string; isDir: boolean; isPlan: boolean; mtimeMs: number };
export type TrashItem = { trashedName: string; originalPath: string; name: string; deletedMs: number };
export type MobileExtVault = { bookmarkId: string; name: string; displayPath: string };

const EXT_VAULTS_KEY = "zudoze.mobile.extVaults";

const MOCK_LISTING: readonly DirEntry[] = [
  { name: "work", path: "/mock/notes/work", isDir: true, isPlan: false, mtimeMs: 5 },
  { name: "roadmap.md", path: "/mock/notes/roadmap.md", isDir: false, isPlan: true, mtimeMs: 4 },
  { name: "meeting-notes.md", path: "/mock/notes/meeting-notes.md", isDir: false, isPlan: false, mtimeMs: 3 },
  { name: "ideas.md", path: "/mock/notes/ideas.md", isDir: false, isPlan: false, mtimeMs: 2 },
  { name: "config.json", path: "/mock/notes/config.json", isDir: false, isPlan: false, mtimeMs: 1 },
];

function mockText(path: string): string {
  return `# ${fileNameOf(path)}\n\nMock content for browser preview.\n\n- item one\n- item two\n`;
}

// ---- Start-up hand-off ----

export async function takeMobilePendingOpens(): Promise<string[]> {
  if (isBrowserMock()) return [];
  try {
    const paths = await cmd.takePendingOpen();
    return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

export async function listenMobileOpenRequests(onPath: (path: string) => void): Promise<() => void> {
  if (isBrowserMock()) return () => {};
  try {
    return await listen<unknown>(HOST_EVENTS.openFileRequest, (e) => {
      if (typeof e.payload === "string") onPath(e.payload);
    });
  } catch {
    return () => {};
  }
}

// ---- Picked folders ----

export function loadExtVaults(): MobileExtVault[] {
  const text = readRaw(EXT_VAULTS_KEY);
  if (text === null) return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(
    (v): v is MobileExtVault =>
      !!v && typeof v === "object" && typeof (v as MobileExtVault).bookmarkId === "string" && !!(v as MobileExtVault).bookmarkId,
  );
}

export function saveExtVaults(vaults: readonly MobileExtVault[]): void {
  writeRaw(EXT_VAULTS_KEY, JSON.stringify(vaults));
}

export async function pickMobileFolder(): Promise<MobileExtVault | null> {
  if (isBrowserMock()) return null;
  return (await cmd.extVaultPick()) ?? null;
}

export async function forgetMobileFolder(bookmarkId: string): Promise<void> {
  if (isBrowserMock()) return;
  await cmd.extVaultForget({ bookmarkId });
}

// ---- Listing ----

function toDirEntry(raw: unknown, path: (p: string) => string): DirEntry | null {
  if (!raw || typeof raw !== "object") return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.name !== "string" || typeof r.path !== "string") return null;
  return {
    name: r.name,
    path: path(r.path),
    isDir: r.isDir === true,
    isPlan: r.isPlan === true,
    mtimeMs: typeof r.mtimeMs === "number" ? r.mtimeMs : 0,
  };
}

function entries(raw: unknown, path: (p: string) => string): DirEntry[] {
  if (!Array.isArray(raw)) return [];
  return raw.map((r) => toDirEntry(r, path)).filter((e): e is DirEntry => e !== null);
}

/** Never fails: anything that goes wrong lists as empty. */
export async function listMobileDir(dir: string): Promise<DirEntry[]> {
  if (!dir) return [];
  if (isBrowserMock()) return dir === MOCK_ROOTS.notesRoot ? MOCK_LISTING.map((e) => ({ ...e })) : [];
  try {
    if (isVaultUri(dir)) {
      const { bookmarkId, relPath } = parseVaultUri(dir);
      const raw = await cmd.extVaultList({ bookmarkId, relDir: relPath });
      return entries(raw, (rel) => vaultUri(bookmarkId, rel));
    }
    return entries(await cmd.mobileListDir({ dir }), (p) => p);
  } catch {
    return [];
  }
}

// ---- Trash ----

/** A vault item's trash is its folder's; a plain item goes to `root`'s. */
export async function moveToTrash(root: string, path: string): Promise<string> {
  if (isBrowserMock()) return fileNameOf(path);
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    return String(await cmd.extVaultTrash({ bookmarkId, relPath }));
  }
  return String(await cmd.mobileTrash({ root, path }));
}

function trashItems(raw: unknown): TrashItem[] {
  if (!Array.isArray(raw)) return [];
  return raw.filter(
    (t): t is TrashItem =>
      !!t && typeof t === "object" && typeof (t as TrashItem).trashedName === "string",
  );
}

export async function listTrash(root: string): Promise<TrashItem[]> {
  if (isBrowserMock()) return [];
  try {
    const raw = isVaultUri(root)
      ? await cmd.extVaultListTrash({ bookmarkId: parseVaultUri(root).bookmarkId })
      : await cmd.mobileListTrash({ root });
    return trashItems(raw);
  } catch {
    return [];
  }
}

// The mock keeps no trash, so an undo there (and emptying it) has nothing
// to do and quietly succeeds.
export async function restoreFromTrash(root: string, trashedName: string): Promise<void> {
  if (isBrowserMock()) return;
  if (isVaultUri(root)) {
    await cmd.extVaultRestoreTrash({ bookmarkId: parseVaultUri(root).bookmarkId, trashedName });
  } else {
    await cmd.mobileRestoreTrash({ root, trashedName });
  }
}

export async function deleteFromTrash(root: string, trashedName: string): Promise<void> {
  if (isBrowserMock()) return;
  if (isVaultUri(root)) {
    await cmd.extVaultDeleteTrash({ bookmarkId: parseVaultUri(root).bookmarkId, trashedName });
  } else {
    await cmd.mobileDeleteTrash({ root, trashedName });
  }
}

export async function emptyTrash(root: string): Promise<void> {
  if (isBrowserMock()) return;
  if (isVaultUri(root)) {
    await cmd.extVaultEmptyTrash({ bookmarkId: parseVaultUri(root).bookmarkId });
  } else {
    await cmd.mobileEmptyTrash({ root });
  }
}

// ---- Reading and writing ----

export async function readMobileText(path: string): Promise<string> {
  if (isBrowserMock()) return mockText(path);
  if (isVaultUri(path)) return cmd.extVaultRead(parseVaultUri(path));
  return cmd.readTextFile({ path });
}

export async function writeMobileText(path: string, content: string): Promise<void> {
  if (isBrowserMock()) return;
  if (isVaultUri(path)) {
    await cmd.extVaultWrite({ ...parseVaultUri(path), content });
  } else {
    await cmd.writeTextFile({ path, content });
  }
}

// ---- New files and folders ----

const NAME_FORBIDDEN = /[\\/:*?"<>|]/g;

/** The path of a new item in `folder`; the name loses what no file system takes. */
export function composeChildPath(folder: string, name: string, fallback: string, ext?: string): string {
  const sep = !isVaultUri(folder) && folder.includes("\\") ? "\\" : "/";
  const clean = name.replace(NAME_FORBIDDEN, "").trim() || fallback;
  const base = folder.replace(/[/\\]+$/, "");
  return `${base}${sep}${clean}${ext === undefined ? "" : `.${ext}`}`;
}

export async function createMobileFile(folder: string, name: string, ext = "md"): Promise<string> {
  const path = composeChildPath(folder, name, "Untitled", ext);
  if (isBrowserMock()) return path;
  if (isVaultUri(path)) {
    await cmd.extVaultCreate({ ...parseVaultUri(path), content: "" });
  } else {
    await cmd.fileCreate({ path, content: "" });
  }
  return path;
}

export async function createMobileFolder(parent: string, name: string): Promise<string> {
  const path = composeChildPath(parent, name, "New folder");
  if (isBrowserMock()) return path;
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    await cmd.extVaultMkdir({ bookmarkId, relDir: relPath });
  } else {
    await cmd.folderCreate({ path });
  }
  return path;
}
