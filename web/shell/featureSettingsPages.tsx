// The settings pages that features own (sync, backups, Knowledge Base, export,
// plan holidays): the shell hands each the state of the feature's hook.
import type { ReactNode } from "react";
import type { KnowledgeBase } from "../kb/useKnowledgeBase";
import type { BackupState } from "../kb/backup/useBackup";
import type { SyncState } from "../kb/sync/useSync";
import type { SyncPageProps } from "../kb/sync/SyncPage";
import type { CaptureSettings } from "../common/settings";
import { confirmAsk } from "../ui/prompt";
import { lazyComponent } from "../ui/lazyComponent";
import type { SettingsPageId } from "./settings/dialogModel";
import type { SettingsPageContext } from "./settings/dialogModel";

// Settings pages load on first use.
const ExportSettings = lazyComponent(() => import("../export/ExportSettings").then((m) => m.ExportSettings));
const KbSettingsPage = lazyComponent(() => import("../kb/KbSettingsPage").then((m) => m.KbSettingsPage));
const BackupPage = lazyComponent(() => import("../kb/backup/BackupPage").then((m) => m.BackupPage));
const SyncPage = lazyComponent(() => import("../kb/sync/SyncPage").then((m) => m.SyncPage));
const KbSyncCard = lazyComponent(() => import("../kb/sync/SyncPage").then((m) => m.KbSyncCard));
const HolidaySetEditor = lazyComponent(() => import("../plan/HolidaySetEditor").then((m) => m.HolidaySetEditor));

export function featureSettingsPages(f: {
  kb: KnowledgeBase;
  sync: SyncState;
  backup: BackupState;
  setCaptureSettings(next: CaptureSettings): void;
}) {
  const { kb, sync, backup } = f;
  return (page: SettingsPageId, ctx: SettingsPageContext): ReactNode | undefined => {
    const syncProps: SyncPageProps = {
      syncSettings: sync.settings,
      onSyncChange: sync.setSettings,
      onChooseSyncFolder: sync.chooseSyncFolder,
      onRunSync: sync.startSync,
      syncStatus: sync.status,
      kbRoot: kb.settings.root,
      navigate: ctx.navigate,
    };
    return page === "sync" ? (
      <SyncPage {...syncProps} />
    ) : page === "backup" ? (
      <BackupPage
        settings={ctx.settings}
        onChange={(fields) => f.setCaptureSettings({ ...ctx.settings, ...fields })}
        passphrase={backup.passphrase}
        onPassphrase={backup.setPassphrase}
        kbRoot={kb.settings.root}
        copyText={ctx.copyText}
        onExportConfig={(scope, password, includeKb) => void backup.exportConfig(scope, password, includeKb)}
        onImportConfig={() => void backup.importConfig()}
        onChooseBackupFolder={backup.chooseBackupFolder}
        onBackupNow={backup.backupNow}
        onListBackups={backup.listBackups}
        onRestoreBackup={backup.restoreBackup}
        notice={backup.notice}
        onDismissNotice={backup.dismissNotice}
      />
    ) : page === "kb" ? (
      <KbSettingsPage
        kbSettings={kb.settings}
        onKbChange={kb.updateSettings}
        onChooseKbFolder={() => void kb.chooseFolder()}
        onListKbBackups={kb.listOldBackups}
        onRestoreKbBackup={(name) => void kb.restoreOldBackup(name)}
        urlSchemeEnabled={ctx.settings.urlSchemeEnabled}
        autoBackupOn={ctx.settings.autoBackupEnabled && ctx.settings.autoBackupFolder !== ""}
        backupFolderSet={ctx.settings.autoBackupFolder !== ""}
        navigate={ctx.navigate}
        copyText={ctx.copyText}
        syncCard={<KbSyncCard {...syncProps} />}
      />
    ) : page === "export" ? (
      <ExportSettings
        draft={ctx.exportDraft}
        onDraft={ctx.onExportDraft}
        dirty={ctx.exportDirty}
        onSave={ctx.onExportSave}
        onCancel={ctx.onExportCancel}
        onReset={ctx.onExportReset}
      />
    ) : page === "plan" ? (
      <HolidaySetEditor confirmAsk={confirmAsk} onBack={() => ctx.navigate("plugins")} />
    ) : undefined;
  };
}
