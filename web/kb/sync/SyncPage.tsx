// The "Sync" section of the settings dialog and the sync card of the
// Knowledge Base section: where to sync, the Google account or the folder,
// what to sync, and the run on request with its report.
import { useEffect, useState } from "react";
import { errorText } from "../../common/errors";
import { SearchSelect } from "../../ui/SearchSelect";
import {
  AUTO_SYNC_OPTIONS,
  checkSyncFolders,
  KB_REMOTE,
  kbSyncReason,
  PARALLEL_OPTIONS,
  separatorOf,
  syncStatusText,
  syncTargets,
  type SyncSettings,
  type SyncStatus,
  type SyncTarget,
} from "./syncModel";
import { googleConfigured, googleConnect, googleDisconnect, googleStatus } from "./syncRuns";

export type SyncPageProps = {
  syncSettings: SyncSettings;
  onSyncChange(next: SyncSettings): void;
  onChooseSyncFolder(): Promise<string | null>;
  onRunSync(target: SyncTarget): void;
  syncStatus: SyncStatus;
  kbRoot: string;
  navigate(page: "kb" | "sync"): void;
};

/** Whether Google is configured and connected; asked when a section opens and after an error. */
function useGoogle(status: SyncStatus) {
  const [configured, setConfigured] = useState(false);
  const [connected, setConnected] = useState(false);
  useEffect(() => {
    void googleConfigured().then(setConfigured);
  }, []);
  const errorKey = status.isError ? status.message : null;
  useEffect(() => {
    void googleStatus().then(setConnected);
  }, [errorKey]);
  return { configured, connected, setConnected };
}

function lastSynced(ms: number | undefined): string {
  return ms ? `Last synced ${new Date(ms).toLocaleString()}` : "";
}

function SyncNowRow(p: { target: SyncTarget; s: SyncSettings; status: SyncStatus; onRunSync(t: SyncTarget): void }) {
  const text = syncStatusText(p.status);
  return (
    <div className="settings-row">
      <button type="button" className="settings-btn settings-btn-primary" disabled={p.status.running.length > 0} onClick={() => p.onRunSync(p.target)}>
        {p.status.running.length > 0 ? "Syncing…" : "Sync now"}
      </button>
      <span className="settings-unit" data-testid="sync-status">
        {text || lastSynced(p.s.kbLastSyncMs)}
      </span>
    </div>
  );
}

export function SyncPage(p: SyncPageProps) {
  const s = p.syncSettings;
  const google = useGoogle(p.syncStatus);
  const [waiting, setWaiting] = useState(false);
  const [hint, setHint] = useState("");
  const [lastLocal, setLastLocal] = useState(s.hub?.provider === "local" ? s.hub.localPath : "");
  const hub = s.hub;
  const problem = hub?.provider === "local" ? checkSyncFolders(hub.localPath, p.kbRoot) : null;
  const step2Done = hub?.provider === "drive" ? google.connected : hub?.provider === "local" ? hub.localPath !== "" && !problem : false;
  const target = syncTargets(s, p.kbRoot)[0];
  const reason = kbSyncReason(s, p.kbRoot, google.connected);
  const step3Done = s.kbSync && !!target;
  const stepClass = (done: boolean, current: boolean) => `sync-step ${done ? "done" : current ? "current" : "locked"}`;
  const badge = (done: boolean, n: number) => <span className="sync-badge">{done ? "✓" : n}</span>;

  const choose = (which: "drive" | "local" | "off") => {
    if (which === "off") p.onSyncChange({ ...s, hub: null, kbSync: false });
    else if (which === "drive") p.onSyncChange({ ...s, hub: { provider: "drive", localPath: "" } });
    else p.onSyncChange({ ...s, hub: { provider: "local", localPath: lastLocal } });
  };
  const pickFolder = async () => {
    const folder = await p.onChooseSyncFolder();
    if (!folder) return;
    setLastLocal(folder);
    p.onSyncChange({ ...s, hub: { provider: "local", localPath: folder } });
  };
  const connect = async () => {
    setWaiting(true);
    setHint("Your browser is opening. Allow access there, then come back here.");
    try {
      await googleConnect();
      google.setConnected(await googleStatus());
      setHint("Connected to Google Drive ✓");
    } catch (err) {
      setHint(errorText(err));
    } finally {
      setWaiting(false);
    }
  };
  const disconnect = async () => {
    try {
      await googleDisconnect();
      google.setConnected(false);
      setHint("Disconnected.");
    } catch (err) {
      setHint(errorText(err));
    }
  };
  const choice = (id: "drive" | "local" | "off", title: string, line: string, disabled = false) => {
    const active = id === "off" ? !hub : hub?.provider === id;
    return (
      <label className={`sync-choice${active ? " active" : ""}`} aria-disabled={disabled || undefined}>
        <input type="radio" name="sync-where" checked={active} disabled={disabled} onChange={() => choose(id)} />
        <b>{title}</b>
        <span>{line}</span>
      </label>
    );
  };

  return (
    <section className="settings-section sync-page">
      <h3>
        Sync <span className="beta-pill">Beta</span>
      </h3>
      <p className="settings-hint">
        Keep your <b>Knowledge Base</b> the same on every device. Zudoze syncs through a place you already own, your Google Drive or a folder
        another app keeps in sync, so your files never go through us. Other files you open in Zudoze are not synced.
      </p>
      <ol className="sync-steps">
        <li className={stepClass(!!hub, true)}>
          {badge(!!hub, 1)}
          <div className="sync-step-body">
            <div className="settings-card-title">Choose where to sync</div>
            <div role="radiogroup" aria-label="Where to sync" className="sync-choices">
              {choice("drive", "Google Drive", google.configured ? "Your own Drive account" : "Not available in this build", !google.configured)}
              {choice("local", "A synced folder", "Dropbox, OneDrive, Google Drive for desktop or a NAS")}
              {choice("off", "Off", "Nothing is synced")}
            </div>
          </div>
        </li>
        <li className={stepClass(step2Done, !!hub)}>
          {badge(step2Done, 2)}
          <div className="sync-step-body">
            <div className="settings-card-title">{hub?.provider === "local" ? "Pick the folder" : "Connect"}</div>
            {!hub && <p className="settings-hint">Choose where to sync first.</p>}
            {hub?.provider === "drive" && (
              <>
                <div className="settings-row">
                  <span className="settings-label">Google account</span>
                  <span className={`settings-status${google.connected ? " connected" : ""}`}>{google.connected ? "Connected" : "Not connected"}</span>
                  {google.connected ? (
                    <button type="button" className="settings-btn" onClick={() => void disconnect()}>
                      Disconnect
                    </button>
                  ) : (
                    <button type="button" className="settings-btn settings-btn-primary" disabled={waiting} onClick={() => void connect()}>
                      {waiting ? "Waiting…" : "Connect…"}
                    </button>
                  )}
                </div>
                {hint && <p className="settings-hint">{hint}</p>}
                <p className="settings-hint">
                  Zudoze makes a <code className="settings-code">zudoze</code> folder in your Drive and can only see the files it makes there. The
                  rest of your Drive stays private.
                </p>
              </>
            )}
            {hub?.provider === "local" && (
              <>
                <div className="settings-row">
                  <span className="settings-label">Folder</span>
                  {hub.localPath ? (
                    <code className="settings-code" title={hub.localPath}>
                      {hub.localPath}
                    </code>
                  ) : (
                    <span className="settings-unit">not chosen yet</span>
                  )}
                  <button type="button" className="hotkey-reset" onClick={() => void pickFolder()}>
                    Choose…
                  </button>
                </div>
                {problem && <p className="settings-warn">{problem}</p>}
                <p className="settings-hint">
                  Pick a folder that Dropbox, OneDrive or similar already keeps in sync. Zudoze puts a <code className="settings-code">zudoze</code>{" "}
                  folder inside it.
                </p>
              </>
            )}
          </div>
        </li>
        <li className={stepClass(step3Done, step2Done)}>
          {badge(step3Done, 3)}
          <div className="sync-step-body">
            <div className="settings-card-title">Choose what to sync</div>
            <label className="settings-toggle">
              <input type="checkbox" checked={s.kbSync && !reason} disabled={!!reason} onChange={(e) => p.onSyncChange({ ...s, kbSync: e.target.checked })} />
              <span>Knowledge Base</span>
            </label>
            {!p.kbRoot ? (
              <p className="settings-hint">
                You have no Knowledge Base folder yet.{" "}
                <button type="button" className="settings-link" onClick={() => p.navigate("kb")}>
                  Set one up →
                </button>
              </p>
            ) : !step2Done ? (
              <p className="settings-hint">Finish step 2 first.</p>
            ) : (
              target && <SyncNowRow target={target} s={s} status={p.syncStatus} onRunSync={p.onRunSync} />
            )}
            <p className="settings-hint">Other files you open in Zudoze stay where they are and are not synced.</p>
          </div>
        </li>
      </ol>
      <details className="sync-more">
        <summary>More options</summary>
        <fieldset className="settings-group" disabled={!hub}>
          <div className="settings-row">
            <span className="settings-label">Name of this device</span>
            <input
              className="settings-input"
              aria-label="Name of this device"
              placeholder="e.g. Office PC, Laptop"
              value={s.device}
              onChange={(e) => p.onSyncChange({ ...s, device: e.target.value })}
            />
          </div>
          <p className="settings-hint">If a note changes on two devices at once, both versions are kept, and the extra copy is named after the device it came from.</p>
          <label className="settings-toggle">
            <input type="checkbox" checked={s.autoSync} onChange={(e) => p.onSyncChange({ ...s, autoSync: e.target.checked })} />
            <span>Sync when Zudoze opens, and when you come back to it</span>
          </label>
          <div className="settings-row">
            <span className="settings-label">No more often than</span>
            <SearchSelect
              ariaLabel="No more often than"
              value={s.autoSyncSecs}
              options={AUTO_SYNC_OPTIONS}
              disabled={!hub || !s.autoSync}
              onChange={(v) => p.onSyncChange({ ...s, autoSyncSecs: v })}
            />
          </div>
          <div className="settings-row">
            <span className="settings-label">Files at a time</span>
            <SearchSelect ariaLabel="Files at a time" value={s.parallel} options={PARALLEL_OPTIONS} disabled={!hub} onChange={(v) => p.onSyncChange({ ...s, parallel: v })} />
          </div>
          <p className="settings-hint">How many files move at once when a sync has several to send.</p>
        </fieldset>
      </details>
    </section>
  );
}

/** The sync card of the Knowledge Base section. */
export function KbSyncCard(p: SyncPageProps) {
  const s = p.syncSettings;
  const google = useGoogle(p.syncStatus);
  const reason = kbSyncReason(s, p.kbRoot, google.connected);
  const target = syncTargets(s, p.kbRoot)[0];
  const where = () => {
    if (s.hub?.provider === "drive") return `Google Drive: ${KB_REMOTE}`;
    if (s.hub?.provider === "local" && s.hub.localPath) {
      const sep = separatorOf(s.hub.localPath);
      return `${s.hub.localPath.replace(/[\\/]+$/, "")}${sep}${KB_REMOTE.replace(/\//g, sep)}`;
    }
    return "…";
  };
  return (
    <div className="settings-card">
      <div className="settings-card-title">
        Sync <span className="beta-pill">Beta</span>
      </div>
      <label className="settings-toggle">
        <input type="checkbox" checked={s.kbSync && !reason} disabled={!!reason} onChange={(e) => p.onSyncChange({ ...s, kbSync: e.target.checked })} />
        <span>Keep this Knowledge Base the same on all my devices</span>
      </label>
      {reason ? (
        <p className="settings-hint">
          {reason}{" "}
          {p.kbRoot && (
            <button type="button" className="settings-link" onClick={() => p.navigate("sync")}>
              Set up sync →
            </button>
          )}
        </p>
      ) : (
        <p className="settings-hint">
          Syncs with <code className="settings-code">{where()}</code>
        </p>
      )}
      {target && <SyncNowRow target={target} s={s} status={p.syncStatus} onRunSync={p.onRunSync} />}
    </div>
  );
}
