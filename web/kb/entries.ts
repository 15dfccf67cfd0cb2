// The Knowledge Base's calls to the native side and its settings: listing and
// search run natively, entries are created there under a free name.
import { clipboardReadText, cmd, type BackupFile, type KbListEntry } from "../host";
import { getBoolSetting, getSetting, setBoolSetting, setSetting } from "../common/settings";
import { ASSET_LINK, assetCandidates, kbEntryFileName, parseKbEntry, serializeKbEntry, titleFromBody, type KbEntryMeta } from "./entryFormat";
import { localTimestamp } from "./entryFormat";
import { pictureRoot, resolveImagePath } from "../editor";

export type { KbListEntry };

export type KbSettings = { root: string; hotkey: string; hotkeyEnabled: boolean };

export const DEFAULT_KB_HOTKEY = "CommandOrControl+Alt+K";

export function loadKbSettings(): KbSettings {
  return {
    root: getSetting("kb.root", ""),
    hotkey: getSetting("kb.hotkey", "") || DEFAULT_KB_HOTKEY,
    hotkeyEnabled: getBoolSetting("kb.hotkeyEnabled", true),
  };
}

/** Writes the settings; given the settings as they were, only the fields that changed. */
export function saveKbSettings(s: KbSettings, previous?: KbSettings): void {
  if (s.root !== previous?.root) setSetting("kb.root", s.root);
  if (s.hotkey !== previous?.hotkey) setSetting("kb.hotkey", s.hotkey);
  if (s.hotkeyEnabled !== previous?.hotkeyEnabled) setBoolSetting("kb.hotkeyEnabled", s.hotkeyEnabled);
}

export type KbSort = "created" | "updated";

export function loadKbSort(): KbSort {
  return getSetting("kb.sort", "") === "updated" ? "updated" : "created";
}

export function saveKbSort(sort: KbSort): void {
  setSetting("kb.sort", sort);
}

function asEntries(value: KbListEntry[]): KbListEntry[] {
  return Array.isArray(value) ? value : [];
}

export async function listKbEntries(root: string): Promise<KbListEntry[]> {
  if (!root) return [];
  return cmd.kbList({ root }).then(asEntries, () => []);
}

export async function searchKbEntries(root: string, query: string): Promise<KbListEntry[]> {
  if (!root) return [];
  const q = query.trim();
  if (!q) return listKbEntries(root);
  return cmd.kbSearch({ root, query: q }).then(asEntries, () => []);
}

export type KbNewFields = { title?: string; type?: string; tags?: string[]; source?: string; status?: string; content?: string };

export async function createKbEntry(root: string, f: KbNewFields, now: Date = new Date()): Promise<string> {
  const stamp = localTimestamp(now);
  const meta: KbEntryMeta = {
    title: f.title ?? "",
    tags: f.tags ?? [],
    type: f.type ?? "personal",
    created: stamp,
    updated: stamp,
    source: f.source ?? "",
    status: f.status ?? "inbox",
  };
  const body = f.content ?? "";
  const filename = kbEntryFileName(meta.title || titleFromBody(body), now);
  return cmd.kbCreate({ root, filename, content: serializeKbEntry(meta, body) });
}

/** Writes a whole entry text unchanged, named from its own title ("note" without one). */
export async function createKbEntryFromText(root: string, text: string, now: Date = new Date()): Promise<string> {
  const title = parseKbEntry(text, "note", now).meta.title;
  return cmd.kbCreate({ root, filename: kbEntryFileName(title, now), content: text });
}

export type KbBackupFile = BackupFile;

export async function listKbBackupZips(folder: string): Promise<KbBackupFile[]> {
  if (!folder) return [];
  return cmd.kbListBackups({ backupFolder: folder }).then((v) => (Array.isArray(v) ? v : []), () => []);
}

export async function restoreKbBackupZip(zipPath: string, targetFolder: string): Promise<number> {
  return cmd.kbRestoreZip({ zipPath, targetFolder });
}

export async function readClipboardText(): Promise<string> {
  try {
    const t = await clipboardReadText();
    return typeof t === "string" ? t : "";
  } catch {
    return "";
  }
}

export async function readClipboardHtml(): Promise<string> {
  try {
    const h = await cmd.readClipboardHtml();
    return typeof h === "string" ? h : "";
  } catch {
    return "";
  }
}

const VAULT_PREFIX = "zudoze-vault://";

function splitStemExt(segment: string): { stem: string; ext: string } {
  const dot = segment.lastIndexOf(".");
  return dot > 0 ? { stem: segment.slice(0, dot), ext: segment.slice(dot + 1) } : { stem: segment, ext: "png" };
}

/**
 * Copies the pictures a note links under "assets/" into the Knowledge Base's
 * own "assets" folder and points the links there. A picture that cannot be
 * copied keeps its link.
 */
export async function copyKbEntryImages(body: string, notePath: string | null, root: string): Promise<string> {
  if (!notePath) return body;
  const candidates = assetCandidates(body);
  if (candidates.length === 0) return body;
  const target = `${root.replace(/[/\\]+$/, "")}/assets`;
  const copied = new Map<string, string>();
  for (const c of candidates) {
    try {
      let name: string;
      if (notePath.startsWith(VAULT_PREFIX)) {
        const rest = notePath.slice(VAULT_PREFIX.length);
        const slash = rest.indexOf("/");
        const bookmarkId = slash < 0 ? rest : rest.slice(0, slash);
        // Resolved as if the external folder were the root, so nothing leads out of it.
        const inVault = resolveImagePath(c, `/${slash < 0 ? "" : rest.slice(slash + 1)}`);
        if (!inVault) continue;
        const relPath = inVault.slice(1);
        const dataBase64 = await cmd.extVaultReadBytes({ bookmarkId, relPath });
        const { stem, ext } = splitStemExt(c.slice(c.lastIndexOf("/") + 1));
        name = String(await cmd.saveImageBytes({ destDir: target, stem, ext, dataBase64 }));
      } else {
        const src = resolveImagePath(c, notePath);
        if (!src) continue;
        name = String(await cmd.copyFileInto({ src, destDir: target, root: pictureRoot(notePath) }));
      }
      copied.set(c, `assets/${name}`);
    } catch {
      // This picture keeps its old link.
    }
  }
  if (copied.size === 0) return body;
  return body.replace(ASSET_LINK, (m) => copied.get(m) ?? m);
}
