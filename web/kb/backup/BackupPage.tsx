// The "Backup & Restore" section of the settings dialog: a backup file by hand,
// restoring one, and the daily automatic backup with its list of files.
import { useEffect, useRef, useState } from "react";
import { IconDice } from "@tabler/icons-react";
import { cmd } from "../../host";
import { SearchSelect } from "../../ui/SearchSelect";
import { formatFileSize } from "../../ui/fileSize";
import { backupDisplayName, type BackupFile, type BackupScope } from "./backupModel";

export type AutoBackupFields = { autoBackupEnabled: boolean; autoBackupFolder: string; autoBackupKeep: number; autoBackupEncrypt: boolean };

export type BackupPageProps = {
  settings: AutoBackupFields;
  onChange(fields: Partial<AutoBackupFields>): void;
  /** The automatic backup's password, kept by the native side. */
  passphrase: string;
  onPassphrase(value: string): void;
  kbRoot: string;
  copyText(text: string): void;
  onExportConfig(scope: BackupScope, password: string | undefined, includeKb: boolean): void;
  onImportConfig(): void;
  onChooseBackupFolder(): Promise<string | null>;
  onBackupNow(): Promise<void>;
  onListBackups(): Promise<BackupFile[]>;
  onRestoreBackup(name: string): void;
  /** The last failure of the automatic backup or its password, shown here until the user acts. */
  notice?: string | null;
  onDismissNotice?(): void;
};

const SCOPES = [
  { value: "full" as BackupScope, label: "Settings, open tabs, unsaved notes, sidebar folders" },
  { value: "settings" as BackupScope, label: "Settings only" },
];

function useCopied(): [boolean, (text: string, copy: (t: string) => void) => void, () => void] {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);
  return [copied, (text, copy) => (copy(text), setCopied(true)), () => setCopied(false)];
}

function PasswordRow(p: { value: string; onValue(v: string): void; copyText(t: string): void; label: string }) {
  const [copied, copy, clear] = useCopied();
  return (
    <div className="settings-row">
      <input
        className="settings-input"
        type="password"
        placeholder="password"
        aria-label={p.label}
        value={p.value}
        onChange={(e) => (clear(), p.onValue(e.target.value))}
      />
      <button
        type="button"
        className="hotkey-reset"
        title="Make a strong random password"
        onClick={() => void cmd.backupPassphrase().then((v) => (clear(), p.onValue(v)), () => undefined)}
      >
        <IconDice size={14} aria-hidden /> Random
      </button>
      <button type="button" className="hotkey-reset" title="Copy the password" disabled={!p.value} onClick={() => copy(p.value, p.copyText)}>
        {copied ? "Copied ✓" : "Copy"}
      </button>
    </div>
  );
}

function BackupNotice(p: { text: string; onDismiss?(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  // The user may be far down the page (the list of backups): bring it into sight.
  // A block body: some engines answer scrollIntoView with a promise, which an effect must not return.
  useEffect(() => {
    ref.current?.scrollIntoView?.({ block: "nearest" });
  }, [p.text]);
  return (
    <div className="settings-row backup-notice" role="alert" ref={ref}>
      <span className="settings-warn">{p.text}</span>
      {p.onDismiss && (
        <button type="button" className="hotkey-reset" onClick={p.onDismiss}>
          Dismiss
        </button>
      )}
    </div>
  );
}

export function BackupPage(p: BackupPageProps) {
  const s = p.settings;
  const [scope, setScope] = useState<BackupScope>("full");
  const [includeKb, setIncludeKb] = useState(true);
  const [protect, setProtect] = useState(false);
  const [password, setPassword] = useState("");
  const [files, setFiles] = useState<BackupFile[]>([]);
  const [listTick, setListTick] = useState(0);
  const { onListBackups } = p;
  const folder = s.autoBackupFolder;

  useEffect(() => {
    let live = true;
    if (!folder) setFiles([]);
    else void onListBackups().then((f) => live && setFiles(f), () => live && setFiles([]));
    return () => {
      live = false;
    };
  }, [folder, listTick, onListBackups]);

  const refresh = () => setListTick((n) => n + 1);

  return (
    <section className="settings-section">
      <h3>Backup &amp; Restore</h3>
      <p className="settings-hint">
        A backup is one file with your settings, the tabs you have open, notes you have not saved yet, the folders in your sidebar and your
        Knowledge Base. It is the easy way to move to a new computer. Notes in your own folders are <b>not</b> inside it, so back those up the
        way you back up other files.
      </p>
      <div className="settings-card">
        <div className="settings-card-title">Save a backup file</div>
        <div className="settings-row">
          <span className="settings-label">What to include</span>
          <SearchSelect ariaLabel="What to include" value={scope} options={SCOPES} onChange={(v) => setScope(v === "settings" ? "settings" : "full")} />
        </div>
        <label className="settings-toggle">
          <input type="checkbox" checked={includeKb && !!p.kbRoot} disabled={!p.kbRoot} onChange={(e) => setIncludeKb(e.target.checked)} />
          <span>Include the Knowledge Base</span>
        </label>
        {!p.kbRoot && <p className="settings-hint">You have no Knowledge Base yet.</p>}
        <label className="settings-toggle">
          <input type="checkbox" checked={protect} onChange={(e) => setProtect(e.target.checked)} />
          <span>Protect it with a password</span>
        </label>
        {protect && (
          <>
            <PasswordRow value={password} onValue={setPassword} copyText={p.copyText} label="Backup password" />
            <p className="settings-warn">
              Keep this password somewhere safe. Without it the backup <b>cannot</b> be opened, and there is no way to get it back.
            </p>
          </>
        )}
        <div className="settings-row">
          <button
            type="button"
            className="settings-btn settings-btn-primary"
            disabled={protect && !password}
            onClick={() => p.onExportConfig(scope, protect ? password : undefined, includeKb && !!p.kbRoot)}
          >
            Save backup…
          </button>
          <button type="button" className="settings-btn" onClick={p.onImportConfig}>
            Restore from a file…
          </button>
        </div>
        <p className="settings-hint">
          {protect
            ? "With a password, only Zudoze can open the file, and even the names of the notes inside are hidden."
            : "Without a password the backup is an ordinary zip file, so you can also open it yourself."}{" "}
          When you restore, you choose which parts to bring back.
        </p>
      </div>
      <div className="settings-card">
        <div className="settings-card-title">Automatic backups</div>
        <label className="settings-toggle">
          <input type="checkbox" checked={s.autoBackupEnabled} onChange={(e) => p.onChange({ autoBackupEnabled: e.target.checked })} />
          <span>Back up automatically, once a day</span>
        </label>
        <p className="settings-hint">
          A little after you open Zudoze, it saves a full backup, Knowledge Base included, once a day. Pick a folder that Dropbox or OneDrive
          syncs to keep a copy off this computer.
        </p>
        <fieldset className="settings-group" disabled={!s.autoBackupEnabled}>
          <div className="settings-row">
            <span className="settings-label">Save backups in</span>
            {folder ? (
              <code className="settings-code" title={folder}>
                {folder}
              </code>
            ) : (
              <span className="settings-unit">not chosen yet</span>
            )}
            <button
              type="button"
              className="hotkey-reset"
              onClick={() => void p.onChooseBackupFolder().then((f) => f && p.onChange({ autoBackupFolder: f }))}
            >
              Choose…
            </button>
          </div>
          {s.autoBackupEnabled && !folder && <p className="settings-warn">Choose a folder. Nothing is backed up until you do.</p>}
          <div className="settings-row">
            <span className="settings-label">Keep the newest</span>
            <input
              className="settings-number"
              type="number"
              min={1}
              max={90}
              step={1}
              aria-label="Keep the newest"
              value={s.autoBackupKeep}
              onChange={(e) => {
                const n = Math.round(Number(e.target.value));
                if (Number.isFinite(n)) p.onChange({ autoBackupKeep: Math.min(90, Math.max(1, n)) });
              }}
            />
            <span className="settings-unit">backups, and delete older ones</span>
          </div>
          <label className="settings-toggle">
            <input type="checkbox" checked={s.autoBackupEncrypt} onChange={(e) => p.onChange({ autoBackupEncrypt: e.target.checked })} />
            <span>Protect them with a password</span>
          </label>
          {s.autoBackupEncrypt && (
            <>
              <PasswordRow value={p.passphrase} onValue={p.onPassphrase} copyText={p.copyText} label="Automatic backup password" />
              <p className="settings-warn">
                Zudoze remembers this password on this computer. Keep a copy somewhere else too: without it these backups <b>cannot</b> be opened.
              </p>
            </>
          )}
          <div className="settings-row">
            <button
              type="button"
              className="hotkey-reset"
              onClick={() => {
                void p.onBackupNow();
                setTimeout(refresh, 600);
              }}
            >
              Back up now
            </button>
            <button type="button" className="hotkey-reset" onClick={refresh}>
              Refresh list
            </button>
          </div>
        </fieldset>
        {p.notice && <BackupNotice text={p.notice} onDismiss={p.onDismissNotice} />}
        {folder &&
          (files.length === 0 ? (
            <p className="settings-hint">No backups yet.</p>
          ) : (
            <div className="backup-list" role="list" aria-label="Backups">
              {files.map((f) => (
                <div className="backup-row" role="listitem" key={f.name}>
                  <span className="backup-name" title={f.name}>
                    {backupDisplayName(f.name)}
                    {f.name.endsWith(".zudoze") && <span className="backup-tag">password</span>}
                    {f.name.endsWith(".json") && <span className="backup-tag">older kind</span>}
                  </span>
                  <span className="backup-size">{formatFileSize(f.size)}</span>
                  <button type="button" className="hotkey-reset" onClick={() => p.onRestoreBackup(f.name)}>
                    Restore…
                  </button>
                </div>
              ))}
            </div>
          ))}
      </div>
    </section>
  );
}
