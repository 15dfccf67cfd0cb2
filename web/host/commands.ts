// Every command the page sends to the native side, one typed function each,
// and the names of the events it hears. Nothing outside web/host passes a
// command name as a string: a view imports the function it needs from here.
//
// Native rows mirror the program's command table one for one (a test reads
// the table and compares); a new row gets its function here, beside its
// neighbours, with the argument keys its handler reads and the answer it
// gives. Every command declares its answer here, so a view never declares the
// native side's records itself nor casts what a command gives back; a record's
// keys are compared with the native writer of that record by the same test.
// A record type names the keys the page reads: the native side may write more.
import { invoke } from "./channel";

const nativeNames: string[] = [];

/** Declares one native command: its name is recorded for the table check. */
function native<Args extends Record<string, unknown> | void, Result>(name: string): (args: Args) => Promise<Result> {
  nativeNames.push(name);
  return (args: Args) => invoke<Result>(name, (args ?? {}) as Record<string, unknown>);
}

/** The native command names this module can send, in declaration order. */
export const NATIVE_COMMAND_NAMES: readonly string[] = nativeNames;

type Path = { path: string };
type Base64Write = { path: string; dataBase64: string };
type VaultItem = { bookmarkId: string; relPath: string };
type VaultDir = { bookmarkId: string; relDir: string };
type VaultTrashItem = { bookmarkId: string; trashedName: string };
type MobileTrashItem = { root: string; trashedName: string };
type SyncRunArgs = {
  module: string;
  localRoot: string;
  device: string;
  hold: string[];
  parallel?: number;
  // A run that would delete more than half of a side's notes (and more than
  // 10) fails with a message beginning "This sync would delete " and changes
  // nothing, unless this is true ("Sync anyway"). Notes deleted on this
  // device go to the trash either way.
  confirmMassDelete?: boolean;
};

export type NativeFileStat = { mtime_ms: number; size: number };
export type InitialFile = { path: string; content: string };
export type MobileRoots = { notesRoot: string; kbRoot: string };
export type ExtVaultPick = { bookmarkId: string; name: string; displayPath: string };
export type ExtVaultEntry = { name: string; path: string; isDir: boolean };
/** A file or folder of the sidebar's tree; folders list their children. */
export type VaultTreeNode =
  | { kind: "folder"; name: string; path: string; children: VaultTreeNode[] }
  | { kind: "file"; name: string; path: string; editable: boolean };
export type MobileDirEntry = { name: string; path: string; isDir: boolean; isPlan: boolean; mtimeMs: number };
/** An item in a trash folder; `trashedName` is the handle to restore or delete it by. */
export type TrashItem = { trashedName: string; originalPath: string; name: string; deletedMs: number };
/** A Knowledge Base entry as listed; a search adds the matching text and its rank. */
export type KbListEntry = {
  path: string;
  filename: string;
  title: string;
  tags: string[];
  type: string;
  status: string;
  createdMs: number;
  updatedMs: number;
  snippet?: string;
  score?: number;
};
export type BackupFile = { name: string; size: number; modifiedMs: number };
export type BackupWritten = { kbFiles: number; bytes: number };
/** A backup's manifest (JSON text) and how many Knowledge Base files it holds; `locked` when it needs a password. */
export type BackupInfo = { manifest: string; kbFiles: number; locked: boolean };

// ---- Start-up hand-off and platform ----
export const openInitialFile = native<void, InitialFile | null>("open_initial_file");
export const takePendingOpen = native<void, string[]>("take_pending_open");
export const takePendingCapture = native<void, string[]>("take_pending_capture");
export const filterSupportedPaths = native<{ paths: string[] }, string[]>("filter_supported_paths");
export const appPlatform = native<void, string>("app_platform");

// ---- Files and folders ----
export const readTextFile = native<Path, string>("read_text_file");
export const writeTextFile = native<{ path: string; content: string }, null>("write_text_file");
export const fileStat = native<Path, NativeFileStat | null>("file_stat");
export const pathIsDir = native<Path, boolean>("path_is_dir");
export const fileCreate = native<{ path: string; content: string }, null>("file_create");
export const fileRename = native<{ from: string; to: string }, null>("file_rename");
export const fileDelete = native<Path, null>("file_delete");
export const folderCreate = native<Path, null>("folder_create");
/** The folder's tree as a nested record (read by the sidebar's tree model). */
export const vaultListFiles = native<Path, VaultTreeNode>("vault_list_files");
// `root`: for a picture a note names, the folder the file must really lie in.
export const copyFileInto = native<{ src: string; destDir: string; root?: string }, string>("copy_file_into");
export const saveImageBytes = native<{ destDir: string; stem: string; ext: string; dataBase64: string }, string>(
  "save_image_bytes",
);
export const writeBinaryFile = native<Base64Write, null>("write_binary_file");
export const saveDownloadedFile = native<Base64Write, null>("save_downloaded_file");

// ---- Session ----
export const loadSession = native<void, string | null>("load_session");
export const saveSession = native<{ payload: string }, null>("save_session");

// ---- System, viewers and export ----
export const openExternal = native<{ url: string }, null>("open_external");
export const openHtmlInBrowser = native<{ path?: string | null; content: string }, null>("open_html_in_browser");
export const revealInExplorer = native<Path, null>("reveal_in_explorer");
export const readClipboardHtml = native<void, string>("read_clipboard_html");
export const deviceDefaultName = native<void, string>("device_default_name");
export const listSystemFonts = native<void, string[]>("list_system_fonts");
export const ocrProvider = native<void, string | null>("ocr_provider");
// The recognised text. No provider exists on this platform yet: the command fails with a message saying so.
export const ocrImage = native<Path, string>("ocr_image");
// `pictures`: the sources the document refers to as "pic/<i>", resolved natively against `notePath`.
export const exportPdfNative = native<{ html: string; outputPath: string; notePath?: string; pictures?: string[]; links?: string[] }, null>("export_pdf_native");
export const printNative = native<{ html: string }, null>("print_native");

// ---- Knowledge Base ----
export const kbList = native<{ root: string }, KbListEntry[]>("kb_list");
export const kbSearch = native<{ root: string; query: string }, KbListEntry[]>("kb_search");
export const kbCreate = native<{ root: string; filename: string; content: string }, string>("kb_create");

// ---- Mobile workspace and its trash ----
export const mobileRoots = native<void, MobileRoots>("mobile_roots");
export const mobileListDir = native<{ dir: string }, MobileDirEntry[]>("mobile_list_dir");
export const mobileTrash = native<{ root: string; path: string }, string>("mobile_trash");
export const mobileListTrash = native<{ root: string }, TrashItem[]>("mobile_list_trash");
export const mobileRestoreTrash = native<MobileTrashItem, string>("mobile_restore_trash");
export const mobileDeleteTrash = native<MobileTrashItem, null>("mobile_delete_trash");
export const mobileEmptyTrash = native<{ root: string }, null>("mobile_empty_trash");

// ---- External vaults ----
export const extVaultPick = native<void, ExtVaultPick | null>("ext_vault_pick");
export const extVaultForget = native<{ bookmarkId: string }, null>("ext_vault_forget");
export const extVaultList = native<VaultDir, ExtVaultEntry[]>("ext_vault_list");
export const extVaultRead = native<VaultItem, string>("ext_vault_read");
export const extVaultReadBytes = native<VaultItem, string>("ext_vault_read_bytes");
export const extVaultWrite = native<VaultItem & { content: string }, void>("ext_vault_write");
export const extVaultCreate = native<VaultItem & { content: string }, void>("ext_vault_create");
export const extVaultMkdir = native<VaultDir, void>("ext_vault_mkdir");
export const extVaultRename = native<{ bookmarkId: string; fromRel: string; toRel: string }, void>("ext_vault_rename");
export const extVaultTrash = native<VaultItem, string>("ext_vault_trash");
export const extVaultListTrash = native<{ bookmarkId: string }, TrashItem[]>("ext_vault_list_trash");
export const extVaultRestoreTrash = native<VaultTrashItem, null>("ext_vault_restore_trash");
export const extVaultDeleteTrash = native<VaultTrashItem, null>("ext_vault_delete_trash");
export const extVaultEmptyTrash = native<{ bookmarkId: string }, null>("ext_vault_empty_trash");

// ---- Share-sheet export ----
export const mobileExportRenderPdf = native<{ html: string; fileName: string }, string>("mobile_export_render_pdf");
export const mobileExportWriteFile = native<{ base64: string; fileName: string }, string>("mobile_export_write_file");
export const mobileExportShare = native<Path, null>("mobile_export_share");

// ---- Backups ----
export const kbBackupZip = native<{ root: string; backupFolder: string; filename: string; keep: number }, null>(
  "kb_backup_zip",
);
export const kbListBackups = native<{ backupFolder: string }, BackupFile[]>("kb_list_backups");
export const kbRestoreZip = native<{ zipPath: string; targetFolder: string }, number>("kb_restore_zip");
export const writeRotatingBackup = native<{ folder: string; filename: string; content: string; keep: number }, null>(
  "write_rotating_backup",
);
export const listBackupFiles = native<{ folder: string }, BackupFile[]>("list_backup_files");
export const backupWrite = native<
  { target: string; manifest: string; kbRoot?: string | null; password?: string | null; keep?: number | null },
  BackupWritten
>("backup_write");
export const backupRead = native<{ path: string; password?: string | null }, BackupInfo>("backup_read");
export const backupRestoreKb = native<{ path: string; password?: string | null; target: string }, number>(
  "backup_restore_kb",
);
export const backupEncrypt = native<{ plaintext: string; password: string }, string>("backup_encrypt");
export const backupDecrypt = native<{ envelope: unknown; password: string }, string>("backup_decrypt");
export const backupPassphrase = native<void, string>("backup_passphrase");
/** The automatic backup's password, kept in the user's secret store ("" when none). */
export const autobackupSecretGet = native<void, string>("autobackup_secret_get");
export const autobackupSecretSet = native<{ passphrase: string }, null>("autobackup_secret_set");

// ---- Google account ----
export const googleConfigured = native<void, boolean>("google_configured");
export const googleStatus = native<void, boolean>("google_status");
export const googleConnect = native<void, null>("google_connect");
export const googleDisconnect = native<void, null>("google_disconnect");
export const googleIosConnect = native<void, null>("google_ios_connect");
export const googleIosComplete = native<{ callbackUrl: string }, null>("google_ios_complete");

// ---- Synchronisation: a run answers at once; its end arrives as an event ----
export const syncFolders = native<SyncRunArgs & { remoteRoot: string }, null>("sync_folders");
export const driveSync = native<SyncRunArgs & { driveFolder: string }, null>("drive_sync");
export const readSyncDiag = native<void, string>("read_sync_diag");
export const clearSyncDiag = native<void, null>("clear_sync_diag");
