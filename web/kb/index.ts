// The Knowledge Base's public entry: its panel and entry area, the hooks that
// run it (entries, quick capture, backups, sync) and the few entry rules the
// phone layout shares. The settings pages load only when Settings opens.
export { KbEntryEditor } from "./KbEntryEditor";
export { KbPanel } from "./KbPanel";
export { SwipeRow, type SwipeSide } from "./SwipeRow";
export { copyKbEntryImages, createKbEntry, createKbEntryFromText, listKbEntries, type KbListEntry } from "./entries";
export { isBlankKbEntry, kbTypeOptions, parseKbEntry, titleFromBody } from "./entryFormat";
export { KbEntryDocument } from "./entryDocument";
export { allTags } from "./listModel";
export { useKnowledgeBase, type KnowledgeBase } from "./useKnowledgeBase";
export { useKbView, type KbView, type KbViewOptions } from "./useKbView";
export { useQuickCapture, type CaptureTabs } from "./useQuickCapture";
export { RestoreSummaryDialog } from "./backup/RestoreSummaryDialog";
export { useBackup, type BackupState } from "./backup/useBackup";
export type { AutoBackupState } from "./backup/backupModel";
export { useSync, type SyncState } from "./sync/useSync";
export { useKbSync } from "./sync/useKbSync";
export { MobileSyncSettings } from "./sync/MobileSyncSettings";
export { loadSyncSettings, saveSyncSettings } from "./sync/syncModel";
export type { SyncPageProps } from "./sync/SyncPage";
export const loadKbSettingsPage = () => import("./KbSettingsPage").then((m) => m.KbSettingsPage);
export const loadBackupPage = () => import("./backup/BackupPage").then((m) => m.BackupPage);
export const loadSyncPage = () => import("./sync/SyncPage").then((m) => m.SyncPage);
export const loadKbSyncCard = () => import("./sync/SyncPage").then((m) => m.KbSyncCard);
