// The desktop shell's sync glue: when runs start (at start, on focus, after the
// open Knowledge Base entry changes, on request), the running state from the
// native events, the device name, and the rerun of a run the native side held
// back because it would delete most of a side's notes.
import { useCallback, useEffect, useRef, useState } from "react";
import { openDialog } from "../../host";
import {
  dueForStart,
  formatSyncReport,
  holdPathFor,
  loadSyncSettings,
  massDeletionCount,
  NOT_SET_UP,
  saveSyncSettings,
  syncTargets,
  type SyncSettings,
  type SyncStatus,
  type SyncTarget,
} from "./syncModel";
import { deviceName, listenSyncEvents, runDriveSync, runFolderSync } from "./syncRuns";
import { failureMessage } from "../../files";
import { confirmAsk } from "../../ui/prompt";
import { useSyncTriggers } from "./useSyncTriggers";

/** Asks whether a run held back for deleting `count` notes should run anyway. */
export function askSyncAnyway(count: number, message: string): Promise<boolean> {
  return confirmAsk({ title: `This sync would delete ${count} notes`, detail: message, confirmLabel: "Sync anyway", danger: true });
}

const ENTRY_SYNC_DELAY_MS = 1200;

export function useSync(o: {
  kbRoot: string;
  openEntryPath: string | null;
  shellReady: boolean;
  flushKb(): Promise<unknown>;
  onSynced(): void;
  setStatus(text: string): void;
}) {
  const [settings, setSettingsState] = useState<SyncSettings>(loadSyncSettings);
  const [status, setSyncStatus] = useState<SyncStatus>({ running: [], message: "", isError: false });
  const settingsRef = useRef(settings);
  const opts = useRef(o);
  opts.current = o;
  const inFlight = useRef(new Set<string>());
  const lastStart = useRef(new Map<string, number>());
  const lastTarget = useRef(new Map<string, SyncTarget>());

  const setSettings = useCallback((next: SyncSettings) => {
    saveSyncSettings(next, settingsRef.current);
    settingsRef.current = next;
    setSettingsState(next);
  }, []);

  const startRef = useRef<(target: SyncTarget, confirm: boolean) => Promise<void>>(async () => undefined);
  const startSync = useCallback(async (target: SyncTarget, confirmMassDelete = false) => {
    if (inFlight.current.has(target.module)) return;
    inFlight.current.add(target.module);
    lastTarget.current.set(target.module, target);
    await opts.current.flushKb().catch(() => undefined);
    const held = target.module === "kb" ? holdPathFor(target.localRoot, opts.current.openEntryPath) : null;
    const s = settingsRef.current;
    const run = target.provider === "drive" ? runDriveSync : runFolderSync;
    try {
      await run(target.module, target.localRoot, target.remote, s.device, held ? [held] : [], s.parallel, confirmMassDelete);
    } catch (err) {
      inFlight.current.delete(target.module);
      const message = failureMessage(err, "Sync failed");
      setSyncStatus((st) => ({ running: st.running.filter((m) => m !== target.module), message, isError: true }));
      offerSyncAnyway(target, message);
    }
  }, []);

  /** A run held back for deleting most notes: "Sync anyway" reruns it with the confirmation; "Cancel" leaves both sides. */
  function offerSyncAnyway(target: SyncTarget, message: string) {
    const count = massDeletionCount(message);
    if (count === null) return;
    void askSyncAnyway(count, message).then((yes) => {
      if (yes) void startRef.current(target, true);
    });
  }

  startRef.current = startSync;

  const syncAll = useCallback(
    (automatic: boolean) => {
      const targets = syncTargets(settingsRef.current, opts.current.kbRoot);
      if (targets.length === 0) {
        if (!automatic) opts.current.setStatus(NOT_SET_UP);
        return;
      }
      const now = Date.now();
      for (const t of targets) {
        if (!dueForStart(lastStart.current.get(t.module), now, automatic, settingsRef.current.autoSyncSecs)) continue;
        lastStart.current.set(t.module, now);
        void startSync(t);
      }
    },
    [startSync],
  );

  const chooseSyncFolder = useCallback(async (): Promise<string | null> => {
    try {
      const picked = await openDialog({ directory: true, multiple: false });
      return (Array.isArray(picked) ? picked[0] : picked) ?? null;
    } catch (err) {
      opts.current.setStatus(failureMessage(err, "Could not choose folder"));
      return null;
    }
  }, []);

  // Run events.
  useEffect(
    () =>
      listenSyncEvents((e) => {
        if (e.kind === "started") {
          setSyncStatus((st) => ({ running: st.running.includes(e.module) ? st.running : [...st.running, e.module], message: "Syncing…", isError: false }));
          return;
        }
        inFlight.current.delete(e.module);
        if (e.kind === "done") {
          const next = { ...settingsRef.current, kbLastSyncMs: Date.now() };
          setSettings(next);
          opts.current.onSynced();
          const text = e.report ? formatSyncReport(e.report) : "Already up to date";
          setSyncStatus((st) => ({ running: st.running.filter((m) => m !== e.module), message: text, isError: false }));
          opts.current.setStatus(`Synced: ${text}`);
          return;
        }
        const message = e.message ?? "";
        setSyncStatus((st) => ({ running: st.running.filter((m) => m !== e.module), message, isError: true }));
        opts.current.setStatus(`Sync failed: ${message}`);
        const target = lastTarget.current.get(e.module);
        if (target) offerSyncAnyway(target, message);
      }),
    [setSettings, startSync],
  );

  // Start, focus and the device name, once the shell has its session.
  const started = useRef(false);
  useEffect(() => {
    if (!o.shellReady || started.current) return;
    started.current = true;
    saveSyncSettings(settingsRef.current);
    if (!settingsRef.current.device) {
      void deviceName("").then((name) => {
        if (name && !settingsRef.current.device) setSettings({ ...settingsRef.current, device: name });
      });
    }
    if (settingsRef.current.autoSync) syncAll(true);
  }, [o.shellReady, setSettings, syncAll]);

  useSyncTriggers(
    () => {
      if (settingsRef.current.autoSync) syncAll(true);
    },
    { enabled: true, whenShown: false },
  );

  // A change of the open entry syncs it a moment later (and once after the first showing).
  useEffect(() => {
    if (!o.shellReady) return;
    const timer = setTimeout(() => {
      if (!settingsRef.current.autoSync) return;
      const kb = syncTargets(settingsRef.current, opts.current.kbRoot).find((t) => t.module === "kb");
      if (kb) void startSync(kb);
    }, ENTRY_SYNC_DELAY_MS);
    return () => clearTimeout(timer);
  }, [o.openEntryPath, o.shellReady, startSync]);

  return {
    settings,
    setSettings,
    status,
    syncing: status.running.includes("kb"),
    startSync: (t: SyncTarget) => void startSync(t),
    syncAll,
    chooseSyncFolder,
  };
}

export type SyncState = ReturnType<typeof useSync>;
