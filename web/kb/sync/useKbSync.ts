// The Knowledge Base's Google Drive sync in the mobile layout: tried when the
// layout starts, when the page shows again and when the window gains focus,
// at most once per interval, and run on request from the list's button.
import { useCallback, useEffect, useRef, useState } from "react";
import { dueForStart, holdPathFor, KB_REMOTE, loadSyncSettings } from "./syncModel";
import { deviceName, FALLBACK_MOBILE_DEVICE, googleStatus, listenSyncEvents, runDriveSync } from "./syncRuns";
import { failureText } from "../../common/errors";
import { useSyncTriggers } from "./useSyncTriggers";

/** The interval and the files at a time, read at each use (Settings may change them). */
export function syncPacing(read?: (fullKey: string) => string | null): { intervalMs: number; parallel: number } {
  const { autoSyncSecs, parallel } = loadSyncSettings(read);
  return { intervalMs: autoSyncSecs * 1000, parallel };
}

export const kbSyncOn = () => loadSyncSettings().kbSync;

export interface KbSyncOptions {
  kbRoot: string | null;
  /** The paths a run must leave alone: the open entry and the last one created. */
  heldPaths(): (string | null)[];
  setMessage(text: string): void;
}

export function useKbSync(o: KbSyncOptions) {
  const [syncing, setSyncing] = useState(false);
  const running = useRef(false);
  const lastAttempt = useRef<number | undefined>(undefined);
  const alive = useRef(true);
  const opts = useRef(o);
  opts.current = o;

  const run = useCallback(async (root: string) => {
    const hold = [
      ...new Set(opts.current.heldPaths().map((p) => holdPathFor(root, p)).filter((p): p is string => !!p)),
    ];
    const device = await deviceName(FALLBACK_MOBILE_DEVICE);
    await runDriveSync("kb", root, KB_REMOTE, device, hold, syncPacing().parallel);
  }, []);

  /** One attempt; silent on every failure. */
  const attempt = useCallback(
    async (force: boolean) => {
      const root = opts.current.kbRoot;
      if (!alive.current || !root || running.current || !kbSyncOn()) return;
      const now = Date.now();
      if (!dueForStart(lastAttempt.current, now, !force, syncPacing().intervalMs / 1000)) return;
      lastAttempt.current = now;
      running.current = true;
      try {
        if (!(await googleStatus())) {
          running.current = false;
          return;
        }
        // Once started, the run's own events clear the mark.
        await run(root);
      } catch {
        running.current = false;
      }
    },
    [run],
  );

  const syncNow = useCallback(async () => {
    const root = opts.current.kbRoot;
    if (!root) return;
    if (!kbSyncOn()) return opts.current.setMessage("Turn on Knowledge Base sync in Settings first.");
    if (running.current) return opts.current.setMessage("Sync is already running…");
    running.current = true;
    try {
      if (!(await googleStatus())) {
        running.current = false;
        return opts.current.setMessage("Connect Google Drive in Settings first.");
      }
      lastAttempt.current = Date.now();
      await run(root);
    } catch (e) {
      running.current = false;
      opts.current.setMessage(failureText("Sync failed", e));
    }
  }, [run]);

  useEffect(() => {
    alive.current = true;
    const stop = listenSyncEvents((e) => {
      const on = e.kind === "started";
      running.current = on;
      setSyncing(on);
    });
    return () => {
      alive.current = false;
      stop();
    };
  }, []);

  const kbRoot = o.kbRoot;
  useEffect(() => {
    if (kbRoot) void attempt(false);
  }, [kbRoot, attempt]);
  useSyncTriggers(() => void attempt(false), { enabled: !!kbRoot, whenShown: true });

  return { syncing, attempt, syncNow };
}
