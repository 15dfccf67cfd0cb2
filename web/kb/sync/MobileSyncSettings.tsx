// The Google Drive block of the phone's settings: connect the account, choose
// to sync the Knowledge Base, run it now. Background runs belong to the phone
// layout; this block shows their progress through the same events.
import { useEffect, useRef, useState } from "react";
import { errorText } from "../../common/errors";
import { getBoolSetting, setBoolSetting, setSetting } from "../../common/settings";
import { formatSyncReport, KB_REMOTE, loadSyncSettings } from "./syncModel";
import {
  connectGoogleFromPhone,
  deviceName,
  FALLBACK_MOBILE_DEVICE,
  googleConfigured,
  googleDisconnect,
  googleStatus,
  listenGoogleConnect,
  listenSyncEvents,
  runDriveSync,
} from "./syncRuns";

export type MobileSyncSettingsProps = { kbRoot: string; onSynced(): void };

export const NO_MODULE_SELECTED = "No module selected to sync.";

export function MobileSyncSettings(p: MobileSyncSettingsProps) {
  const [configured, setConfigured] = useState<boolean | null>(null);
  const [connected, setConnected] = useState(false);
  const [kbSync, setKbSync] = useState(() => getBoolSetting("sync.kbSync", false));
  const [lastSyncMs, setLastSyncMs] = useState(() => loadSyncSettings().kbLastSyncMs);
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState("");
  const onSynced = useRef(p.onSynced);
  onSynced.current = p.onSynced;
  // Answers that come after the block is gone are dropped.
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);

  useEffect(() => {
    void googleConfigured().then((v) => live.current && setConfigured(v));
    void googleStatus().then((v) => live.current && setConnected(v));
  }, []);

  useEffect(
    () =>
      listenGoogleConnect(
        () => {
          setConnected(true);
          setBusy(false);
          setMessage("Connected to Google Drive");
        },
        (text) => {
          setBusy(false);
          setMessage(`Connect failed: ${text}`);
        },
      ),
    [],
  );

  useEffect(
    () =>
      listenSyncEvents((e) => {
        if (e.kind === "started") {
          setBusy(true);
          setMessage("Syncing…");
        } else if (e.kind === "done") {
          const now = Date.now();
          setBusy(false);
          setMessage(`KB: ${e.report ? formatSyncReport(e.report) : "Already up to date"}`);
          setSetting("sync.kbLastSyncMs", String(now));
          setLastSyncMs(now);
          onSynced.current();
        } else {
          setBusy(false);
          setMessage(`Sync failed: ${e.message ?? ""}`);
          void googleStatus().then((v) => live.current && setConnected(v));
        }
      }),
    [],
  );

  const connect = async () => {
    setBusy(true);
    setMessage("Opening Google sign-in…");
    try {
      if ((await connectGoogleFromPhone()) === "connected" && live.current) {
        setConnected(await googleStatus());
        setBusy(false);
        setMessage("Connected to Google Drive");
      }
    } catch (err) {
      if (!live.current) return;
      setBusy(false);
      setMessage(`Connect failed: ${errorText(err)}`);
    }
  };

  const disconnect = async () => {
    await googleDisconnect().catch(() => undefined);
    if (!live.current) return;
    setConnected(false);
    setMessage("Disconnected");
  };

  const syncNow = async () => {
    if (!kbSync) {
      setMessage(NO_MODULE_SELECTED);
      return;
    }
    setBusy(true);
    setMessage("Syncing…");
    const device = await deviceName(FALLBACK_MOBILE_DEVICE);
    try {
      await runDriveSync("kb", p.kbRoot, KB_REMOTE, device, [], 3);
    } catch (err) {
      if (!live.current) return;
      setBusy(false);
      setMessage(`Sync failed: ${errorText(err)}`);
    }
  };

  const toggleKb = (on: boolean) => {
    setKbSync(on);
    setBoolSetting("sync.kbSync", on);
  };

  if (configured === null) return null;
  if (!configured) return <p className="mobile-sync-hint">Google Drive sync isn’t available in this build.</p>;

  // The status line speaks of failures and of a press that had nothing to sync; everything else is the last run's time.
  const status = busy ? (
    <>
      <span className="mobile-sync-dot" aria-hidden="true" /> Syncing…
    </>
  ) : message.startsWith("Sync failed") || message === NO_MODULE_SELECTED ? (
    message
  ) : lastSyncMs ? (
    `Last synced: ${new Date(lastSyncMs).toLocaleString()}`
  ) : (
    "Not synced yet. It runs by itself in the background."
  );

  return (
    <div className="mobile-sync">
      <div className="mobile-sync-head">
        Google Drive{connected ? " (connected)" : ""}
      </div>
      {!connected ? (
        <>
          <button type="button" className="mobile-settings-btn mobile-settings-btn-primary" disabled={busy} onClick={() => void connect()}>
            Connect Google Drive
          </button>
          {message && <p className="mobile-sync-message">{message}</p>}
        </>
      ) : (
        <>
          <label className="mobile-settings-check">
            <input type="checkbox" checked={kbSync} onChange={(e) => toggleKb(e.target.checked)} />
            Knowledge Base
          </label>
          <p className="mobile-sync-hint">
            Syncs to <code>{KB_REMOTE}</code> on your Drive (shared with your other devices).
          </p>
          <div className="mobile-sync-buttons">
            <button type="button" className="mobile-settings-btn mobile-settings-btn-primary" disabled={busy} onClick={() => void syncNow()}>
              Sync now
            </button>
            <button type="button" className="mobile-settings-btn" disabled={busy} onClick={() => void disconnect()}>
              Disconnect
            </button>
          </div>
          <p className="mobile-sync-status" role="status">
            {status}
          </p>
        </>
      )}
    </div>
  );
}
