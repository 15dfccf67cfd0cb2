// The settings pages that features own (sync, backups, Knowledge Base, export,
// plan holidays): the shell hands each the state of the feature's hook.
import type { ReactNode } from "react";
import { loadBackupPage, loadKbSettingsPage, loadKbSyncCard, loadSyncPage, type BackupState, type KnowledgeBase, type SyncPageProps, type SyncState } from "../kb";
import { loadExportSettings } from "../export";
import type { CaptureSettings } from "../common/settings";
import { confirmAsk } from "../ui/prompt";
import { lazyComponent } from "../ui/lazyComponent";
import type { SettingsPageId } from "./settings/dialogModel";
import type { SettingsPageContext } from "./settings/dialogModel";

// Settings pages load on first use.
const ExportSettings = lazyComponent(loadExportSettings);
const KbSettingsPage = lazyComponent(loadKbSettingsPage);
const BackupPage = lazyComponent(loadBackupPage);
const SyncPage = lazyComponent(loadSyncPage);
const KbSyncCard = lazyComponent(loadKbSyncCard);
const HolidaySetEditor = lazyComponent(() => import("../plan").then((m) => m.HolidaySetEditor));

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
