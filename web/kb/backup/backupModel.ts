// What a configuration backup holds and the rules around it: the manifest, the
// file names, which settings go in and come back, the restored session and the
// once-a-day test of the automatic backup. Plain rules, no React.
import { readRaw, SETTINGS_PREFIX, storedSettingKeys, writeRaw } from "../../common/settings";

export const MANIFEST_KIND = "zudoze-config-backup";
/** Never copied into a backup: the old page-stored password and the once-a-day marker. */
const NEVER_BACKED_UP = new Set([`${SETTINGS_PREFIX}autobackup.passphrase`, `${SETTINGS_PREFIX}autobackup.lastDate`]);

export type BackupScope = "full" | "settings";

/** Where the automatic backup stands, as its status chip shows it. */
export type AutoBackupState = "idle" | "running" | "done" | "error";

export type SessionLike<T, V> = {
  version: 2;
  tabs: T[];
  activeTabId: string | null;
  vaults: V[];
  activeVaultId: string | null;
  recentFiles: string[];
  untitledCounter: number;
};

export type ConfigBackupManifest = {
  app: unknown;
  kind: typeof MANIFEST_KIND;
  version: unknown;
  exportedAt: string;
  appVersion: string;
  scope: unknown;
  prefs: Record<string, unknown>;
  session?: SessionLike<BackupTab, BackupVault>;
};

export type BackupTab = { id: string; path: string | null; vaultId?: string };
export type BackupVault = { id: string; path: string };

export type RestoreSummary = {
  scope: unknown;
  settings: boolean;
  session: boolean;
  prefs: number;
  vaultsKept: number;
  vaultsMissing: number;
  tabsKept: number;
  tabsMissing: number;
  unsaved: number;
  kb?: { files: number; folder: string; adopted: boolean };
};

export type { BackupFile } from "../../host";

/** The stored settings a backup holds, full key to text: what could be read. */
export function collectBackupPrefs(): Record<string, string> {
  const prefs: Record<string, string> = {};
  for (const key of storedSettingKeys()) {
    if (NEVER_BACKED_UP.has(key)) continue;
    const value = readRaw(key);
    if (value !== null) prefs[key] = value;
  }
  return prefs;
}

/** Writes a backup's settings; the count written before storage refused one. */
export function applyBackupPrefs(prefs: Record<string, unknown>): number {
  let written = 0;
  for (const [key, value] of Object.entries(prefs)) {
    if (!key.startsWith(SETTINGS_PREFIX) || typeof value !== "string") continue;
    if (!writeRaw(key, value)) break;
    written++;
  }
  return written;
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function isConfigBackupManifest(v: unknown): v is ConfigBackupManifest {
  return isObject(v) && v.kind === MANIFEST_KIND && isObject(v.prefs);
}

export function isEncryptedEnvelope(v: unknown): boolean {
  return isObject(v) && v.kind === "zudoze-config-backup-encrypted" && typeof v.data === "string" && typeof v.salt === "string";
}

const two = (n: number) => String(n).padStart(2, "0");

export function localDateKey(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

export function backupFileName(d: Date, encrypted: boolean): string {
  const date = `${d.getFullYear()}${two(d.getMonth() + 1)}${two(d.getDate())}`;
  const time = `${two(d.getHours())}${two(d.getMinutes())}${two(d.getSeconds())}`;
  return `zudoze-backup-${date}-${time}.${encrypted ? "zudoze" : "zip"}`;
}

export function backupDisplayName(name: string): string {
  const m = /(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})\d{2}/.exec(name);
  return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}` : name;
}

export const isJsonBackupPath = (path: string) => path.toLowerCase().endsWith(".json");

export function joinFolder(folder: string, name: string): string {
  return `${folder.replace(/[\\/]+$/, "")}${folder.includes("\\") ? "\\" : "/"}${name}`;
}

export function buildBackupManifest(
  scope: BackupScope,
  now: Date,
  appVersion: string,
  prefs: Record<string, string>,
  session: SessionLike<BackupTab, BackupVault> | null,
): ConfigBackupManifest {
  const m: ConfigBackupManifest = { app: "zudoze", kind: MANIFEST_KIND, version: 1, exportedAt: now.toISOString(), appVersion, scope, prefs };
  if (scope === "full" && session) m.session = session;
  return m;
}

/** The chooser's line about when and with what the backup was made. */
export function chooserDetail(m: ConfigBackupManifest, formatDate: (d: Date) => string = (d) => d.toLocaleString()): string {
  const parts = ["This backup was made"];
  const d = new Date(typeof m.exportedAt === "string" ? m.exportedAt : NaN);
  if (!Number.isNaN(d.getTime())) parts.push("on", formatDate(d));
  if (typeof m.appVersion === "string" && m.appVersion) parts.push("with Zudoze", m.appVersion);
  return `${parts.join(" ")}.`;
}

/**
 * The session a restore saves: sidebar folders that exist here, tabs whose file
 * is gone kept as unsaved notes with their text. Nothing is written here.
 */
export async function restoredSession<T extends BackupTab, V extends BackupVault>(
  backup: SessionLike<T, V>,
  isDir: (path: string) => Promise<boolean>,
  fileExists: (path: string) => Promise<boolean>,
): Promise<{ session: SessionLike<T, V>; counts: Pick<RestoreSummary, "vaultsKept" | "vaultsMissing" | "tabsKept" | "tabsMissing" | "unsaved"> }> {
  const vaults: V[] = [];
  let vaultsMissing = 0;
  for (const v of backup.vaults ?? []) {
    if (v.path && (await isDir(v.path))) vaults.push(v);
    else vaultsMissing++;
  }
  const tabs: T[] = [];
  let tabsKept = 0;
  let tabsMissing = 0;
  let unsaved = 0;
  for (const t of backup.tabs ?? []) {
    if (!t.path) {
      tabs.push(t);
      unsaved++;
    } else if (await fileExists(t.path)) {
      tabs.push(t);
      tabsKept++;
    } else {
      const { vaultId: _dropped, ...rest } = t;
      tabs.push({ ...rest, path: null } as T);
      tabsMissing++;
    }
  }
  const activeTabId = tabs.some((t) => t.id === backup.activeTabId) ? backup.activeTabId : (tabs[0]?.id ?? null);
  const activeVaultId = vaults.some((v) => v.id === backup.activeVaultId) ? backup.activeVaultId : (vaults[0]?.id ?? null);
  return {
    session: {
      version: 2,
      tabs,
      activeTabId,
      vaults,
      activeVaultId,
      recentFiles: Array.isArray(backup.recentFiles) ? backup.recentFiles : [],
      untitledCounter: backup.untitledCounter,
    },
    counts: { vaultsKept: vaults.length, vaultsMissing, tabsKept, tabsMissing, unsaved },
  };
}

/** Whether the automatic backup runs now: on, with a folder, and not yet today unless forced. */
export function autoBackupDue(o: { enabled: boolean; folder: string; lastDate: string; today: string; force: boolean }): boolean {
  if (!o.enabled || !o.folder) return false;
  return o.force || o.lastDate !== o.today;
}

export const AUTO_BACKUP_INTERVAL_MS = 30 * 60 * 1000;

export const NO_BACKUP_PASSWORD = "No backup password is set, so no unprotected backup was written";

/**
 * How an automatic backup is written. A backup the user asked to protect is
 * never written in the clear: without its password (none set, or the keyring
 * locked or not answering) it is skipped with the reason, or, when the user
 * pressed "Back up now", the password is asked for.
 */
export type BackupSealing =
  | { kind: "plain" }
  | { kind: "sealed"; password: string }
  | { kind: "ask"; reason: string }
  | { kind: "skip"; reason: string };

export function backupSealing(o: { protect: boolean; password: string; readError: string | null; userPresent: boolean }): BackupSealing {
  if (!o.protect) return { kind: "plain" };
  if (o.readError === null && o.password !== "") return { kind: "sealed", password: o.password };
  const reason = o.readError ?? NO_BACKUP_PASSWORD;
  return o.userPresent ? { kind: "ask", reason } : { kind: "skip", reason };
}

/** The settings keys a restore of `prefs` would change: the user sees them before anything is written. */
export function changedSettings(prefs: Record<string, unknown>): string[] {
  const out: string[] = [];
  for (const [key, value] of Object.entries(prefs)) {
    if (!key.startsWith(SETTINGS_PREFIX) || typeof value !== "string") continue;
    if (readRaw(key) !== value) out.push(key);
  }
  return out;
}
