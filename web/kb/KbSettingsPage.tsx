// The Knowledge Base page of the settings dialog (reached from Plugins).
import { useEffect, useState, type ReactNode } from "react";
import { HotkeyInput } from "../ui/HotkeyInput";
import { formatFileSize } from "../ui/fileSize";
import { DEFAULT_KB_HOTKEY, type KbBackupFile, type KbSettings } from "./entries";
import { backupNameLabel } from "./listModel";

export type KbSettingsPageProps = {
  kbSettings: KbSettings;
  onKbChange(next: KbSettings): void;
  onChooseKbFolder(): void;
  onListKbBackups(): Promise<KbBackupFile[]>;
  onRestoreKbBackup(name: string): void;
  urlSchemeEnabled: boolean;
  autoBackupOn: boolean;
  /** A backup folder is set: its older Knowledge Base copies are listed, automatic backups on or off. */
  backupFolderSet: boolean;
  navigate(page: "plugins" | "url" | "backup"): void;
  copyText(text: string): void;
  /** The Sync card, added by the sync settings. */
  syncCard?: ReactNode;
};

export function KbSettingsPage(p: KbSettingsPageProps) {
  const s = p.kbSettings;
  const [backups, setBackups] = useState<KbBackupFile[]>([]);
  const { onListKbBackups, backupFolderSet } = p;
  useEffect(() => {
    let live = true;
    if (backupFolderSet) void onListKbBackups().then((b) => live && setBackups(b), () => undefined);
    return () => {
      live = false;
    };
  }, [onListKbBackups, backupFolderSet]);

  return (
    <section className="settings-section">
      <button type="button" className="settings-link settings-back" onClick={() => p.navigate("plugins")}>
        ‹ Plugins
      </button>
      <h3>Knowledge Base</h3>
      <p className="settings-hint">
        One folder of notes you build up over time: answers, snippets, how-tos and references. Each note gets a title, tags and a type, and you
        can search them all from the books icon on the left.
      </p>
      <div className="settings-card">
        <div className="settings-card-title">Folder</div>
        <div className="settings-row">
          <span className="settings-label">Knowledge Base folder</span>
          {s.root ? (
            <code className="settings-code" title={s.root}>
              {s.root}
            </code>
          ) : (
            <span className="settings-unit">not chosen yet</span>
          )}
          <button type="button" className="hotkey-reset" onClick={p.onChooseKbFolder}>
            Choose…
          </button>
        </div>
        {!s.root && <p className="settings-hint">Choose a folder to start. The options below become available once it is set.</p>}
      </div>
      <fieldset className="settings-card settings-group" disabled={!s.root}>
        <div className="settings-card-title">Add from anywhere</div>
        <label className="settings-toggle">
          <input type="checkbox" checked={s.hotkeyEnabled} onChange={(e) => p.onKbChange({ ...s, hotkeyEnabled: e.target.checked })} />
          <span>A shortcut that saves what you copied as a new entry</span>
        </label>
        <div className="settings-row">
          <span className="settings-label">Shortcut</span>
          <HotkeyInput
            ariaLabel="Knowledge Base shortcut"
            value={s.hotkey}
            defaultValue={DEFAULT_KB_HOTKEY}
            disabled={!s.root || !s.hotkeyEnabled}
            onCapture={(hotkey) => p.onKbChange({ ...s, hotkey })}
          />
        </div>
        <p className="settings-hint">New entries go to the Inbox, ready for you to title and tag.</p>
        <details className="settings-details">
          <summary>From other apps (AutoHotkey, Raycast and the like)</summary>
          <div className="settings-row">
            <code className="settings-code">zudoze://kb?content=Hello&amp;tags=a,b&amp;type=case</code>
            <button type="button" className="hotkey-reset" onClick={() => p.copyText("zudoze://kb?content=&tags=&type=case")}>
              Copy
            </button>
          </div>
          <p className="settings-hint">
            Opening this link adds an entry. Put the text after <code className="settings-code">content=</code>, URL-encoded.
          </p>
          {!p.urlSchemeEnabled && (
            <p className="settings-warn">
              Links from other apps are turned off, so this one won&apos;t do anything.{" "}
              <button type="button" className="settings-link" onClick={() => p.navigate("url")}>
                Turn them on →
              </button>
            </p>
          )}
        </details>
      </fieldset>
      {p.syncCard}
      <div className="settings-card">
        <div className="settings-card-title">Backups</div>
        <p className="settings-hint">
          Your Knowledge Base goes into Zudoze’s backups, in the same file as your settings. To get it back, restore a backup and tick Knowledge
          Base. It is unpacked into an empty folder you choose, so nothing is overwritten.
        </p>
        <p className="settings-hint">
          {p.autoBackupOn ? "Automatic backups are on." : "Automatic backups are not set up."}{" "}
          <button type="button" className="settings-link" onClick={() => p.navigate("backup")}>
            {p.autoBackupOn ? "See your backups →" : "Turn them on →"}
          </button>
        </p>
        {backups.length > 0 && (
          <>
            <p className="settings-hint">Older copies, from before backups were one file:</p>
            {backups.map((b) => (
              <div className="settings-row" key={b.name}>
                <span className="settings-label" title={b.name}>
                  {backupNameLabel(b.name)}
                </span>
                <span className="settings-unit">{formatFileSize(b.size)}</span>
                <button type="button" className="hotkey-reset" onClick={() => p.onRestoreKbBackup(b.name)}>
                  Restore…
                </button>
              </div>
            ))}
          </>
        )}
      </div>
    </section>
  );
}
