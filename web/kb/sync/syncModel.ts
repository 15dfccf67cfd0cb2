// The sync settings, the syncs they give and the texts the sync page shows.
// Plain rules, no React: the shell's sync hook and the pages read them.
import { setSetting, settingsReader } from "../../common/settings";

export type SyncHub = { provider: "drive" | "local"; localPath: string };

export type SyncSettings = {
  device: string;
  autoSync: boolean;
  hub: SyncHub | null;
  kbSync: boolean;
  kbLastSyncMs?: number;
  autoSyncSecs: number;
  parallel: number;
};

export type SyncTarget = { module: "kb"; provider: "drive" | "local"; localRoot: string; remote: string };

export type SyncReport = {
  uploaded: number;
  downloaded: number;
  deletedLocal: number;
  deletedRemote: number;
  conflicts: number;
  warnings: string[];
};

export type SyncStatus = { running: string[]; message: string; isError: boolean };

export const KB_REMOTE = "zudoze/kb";
export const NOT_SET_UP = "Sync is not set up (choose a hub + enable a module in Settings ▸ Sync)";
export const AUTO_SYNC_OPTIONS = [
  { value: 30, label: "every 30 seconds" },
  { value: 60, label: "every minute" },
  { value: 120, label: "every 2 minutes" },
  { value: 300, label: "every 5 minutes" },
];
export const PARALLEL_OPTIONS = [
  { value: 1, label: "1" },
  { value: 2, label: "2" },
  { value: 3, label: "3 (default)" },
  { value: 4, label: "4" },
  { value: 6, label: "6" },
];

/** Seconds between automatic runs. */
export const AUTO_SYNC_SECS_RANGE = Object.freeze({ min: 15, max: 3600 });
/** Files moved at a time: the native side takes a whole count. */
export const PARALLEL_RANGE = Object.freeze({ min: 1, max: 6, whole: true });

/**
 * The sync settings of both layouts, read at each use since Settings may
 * change them. `read` takes the whole key ("zudoze.sync.…"); tests pass their own.
 */
export function loadSyncSettings(read?: (fullKey: string) => string | null): SyncSettings {
  const stored = settingsReader(read);
  const provider = stored.text("sync.hub.provider", "");
  const localPath = stored.text("sync.hub.localPath", "");
  const hub: SyncHub | null =
    provider === "drive" ? { provider: "drive", localPath: "" } : provider === "local" && localPath !== "" ? { provider: "local", localPath } : null;
  const last = Number(stored.text("sync.kbLastSyncMs", ""));
  return {
    device: stored.text("sync.device", ""),
    autoSync: stored.bool("sync.autoSync", true),
    hub,
    kbSync: stored.bool("sync.kbSync", false),
    kbLastSyncMs: Number.isFinite(last) && last > 0 ? last : undefined,
    autoSyncSecs: stored.numberInRange("sync.autoSyncSecs", 60, AUTO_SYNC_SECS_RANGE),
    parallel: stored.numberInRange("sync.parallel", 3, PARALLEL_RANGE),
  };
}

function syncSettingTexts(s: SyncSettings): [string, string][] {
  return [
    ["sync.device", s.device],
    ["sync.autoSync", String(s.autoSync)],
    ["sync.hub.provider", s.hub?.provider ?? ""],
    ["sync.hub.localPath", s.hub?.provider === "local" ? s.hub.localPath : ""],
    ["sync.kbSync", String(s.kbSync)],
    ["sync.kbLastSyncMs", s.kbLastSyncMs === undefined ? "" : String(s.kbLastSyncMs)],
    ["sync.autoSyncSecs", String(s.autoSyncSecs)],
    ["sync.parallel", String(s.parallel)],
  ];
}

/**
 * Writes the settings. Given the settings as they were, only the keys whose
 * text changed are written, so a run's report does not put back keys that a
 * restored backup stored meanwhile.
 */
export function saveSyncSettings(s: SyncSettings, previous?: SyncSettings): void {
  const before = previous ? new Map(syncSettingTexts(previous)) : null;
  for (const [key, text] of syncSettingTexts(s)) if (before?.get(key) !== text) setSetting(key, text);
}

const trimSeparators = (p: string) => p.replace(/[\\/]+$/, "");
export const separatorOf = (folder: string) => (folder.includes("\\") ? "\\" : "/");

export function syncTargets(s: SyncSettings, kbRoot: string): SyncTarget[] {
  if (!s.hub || !s.kbSync || !kbRoot) return [];
  if (s.hub.provider === "drive") return [{ module: "kb", provider: "drive", localRoot: kbRoot, remote: KB_REMOTE }];
  // Folders inside one another would copy the Knowledge Base into itself on
  // every run: no run, manual or automatic, starts until they are apart.
  if (!s.hub.localPath || checkSyncFolders(s.hub.localPath, kbRoot)) return [];
  const sep = separatorOf(s.hub.localPath);
  return [{ module: "kb", provider: "local", localRoot: kbRoot, remote: `${trimSeparators(s.hub.localPath)}${sep}zudoze${sep}kb` }];
}

export function checkSyncFolders(hub: string, kbRoot: string): string | null {
  if (!hub || !kbRoot) return null;
  const norm = (p: string) => `${trimSeparators(p).replace(/\\/g, "/").toLowerCase()}/`;
  const h = norm(hub);
  const k = norm(kbRoot);
  if (h === k) return "Hub folder and KB folder must be different.";
  if (h.startsWith(k)) return "The sync folder is inside the Knowledge Base folder. Pick a folder outside it.";
  if (k.startsWith(h)) return "The Knowledge Base folder is inside the sync folder. Pick a different sync folder.";
  return null;
}

export function holdPathFor(localRoot: string, openPath: string | null): string | null {
  if (!openPath) return null;
  const clean = (p: string) => p.replace(/\\/g, "/").replace(/\/+$/, "");
  const root = clean(localRoot);
  const open = clean(openPath);
  if (open.toLowerCase() === root.toLowerCase()) return null;
  if (!open.toLowerCase().startsWith(`${root.toLowerCase()}/`)) return null;
  return open.slice(root.length + 1);
}

export function formatSyncReport(r: SyncReport): string {
  const parts: string[] = [];
  if (r.uploaded) parts.push(`↑${r.uploaded}`);
  if (r.downloaded) parts.push(`↓${r.downloaded}`);
  if (r.deletedLocal) parts.push(`\u2212local ${r.deletedLocal}`);
  if (r.deletedRemote) parts.push(`\u2212remote ${r.deletedRemote}`);
  if (r.conflicts) parts.push(`⚠ ${r.conflicts} conflict`);
  if (r.warnings?.length) parts.push(`⚠ ${r.warnings.length} warning(s)`);
  return parts.length ? parts.join(" \u00b7 ") : "Already up to date";
}

export function syncStatusText(s: SyncStatus): string {
  if (s.running.length > 0) return "Syncing…";
  return s.isError ? `Error: ${s.message}` : s.message;
}

/** Why the Knowledge Base cannot be switched on for syncing, or null. */
export function kbSyncReason(s: SyncSettings, kbRoot: string, googleConnected: boolean): string | null {
  if (!kbRoot) return "Choose a Knowledge Base folder above first.";
  if (!s.hub) return "Sync is not set up yet.";
  if (s.hub.provider === "local") {
    const problem = checkSyncFolders(s.hub.localPath, kbRoot);
    if (problem) return problem;
    if (!s.hub.localPath) return "The sync folder is not chosen yet.";
  }
  if (s.hub.provider === "drive" && !googleConnected) return "Your Google account is not connected yet.";
  return null;
}

/** Automatic starts are held back per module for `autoSyncSecs`; a manual start never is. */
export function dueForStart(lastStartMs: number | undefined, nowMs: number, automatic: boolean, autoSyncSecs: number): boolean {
  return !automatic || lastStartMs === undefined || nowMs - lastStartMs >= autoSyncSecs * 1000;
}

/**
 * A run the native side stopped because it would delete most of one side's
 * notes, or every note of a side that now lists none: how many notes it would
 * delete, or null for any other error. The rerun that the user confirms
 * passes `confirmMassDelete: true`.
 */
export function massDeletionCount(message: string): number | null {
  const m = /^This sync would delete (\d+)/.exec(message) ?? /^The (?:local|remote) folder lists no files although the last sync agreed on (\d+)/.exec(message);
  return m ? Number(m[1]) : null;
}
