// Looking for, downloading and installing a newer signed package, through
// the host's updater. The page only decides when to look and how to show it;
// fetching and signature checks are the host's.
import { HOST_EVENTS, isDesktopRuntime, listen, relaunch, updaterCheck, updaterDownloadAndInstall } from "../../host";
import type { UpdaterDownloadEvent } from "../../host";
import { readRaw, writeRaw } from "../../common/settings";

export type UpdateInfo = { version: string; notes: string; date?: string };

const LAST_CHECK_KEY = "zudoze.update.lastCheck";
const DAY_MS = 86_400_000;
const MOBILE_AGENT = /android|iphone|ipad|ipod/i;

function agent(): string {
  return typeof navigator === "undefined" ? "" : navigator.userAgent;
}

/**
 * Inside the application on a desktop. This host carries its own updater, so
 * a Linux desktop updates itself like any other.
 */
export function updaterAvailable(userAgent: string = agent(), inApp: boolean = isDesktopRuntime()): boolean {
  return inApp && !MOBILE_AGENT.test(userAgent);
}

export async function checkForUpdate(): Promise<UpdateInfo | null> {
  if (!updaterAvailable()) return null;
  const found = await updaterCheck();
  if (!found) return null;
  return { version: found.version, notes: found.body ?? "", ...(found.date ? { date: found.date } : {}) };
}

/**
 * At most one successful look a day. A failed look stores nothing, so the
 * next start looks again; it never throws.
 */
export async function checkForUpdateDaily(
  now: () => number = Date.now,
  check: () => Promise<UpdateInfo | null> = checkForUpdate,
  available: () => boolean = () => updaterAvailable(),
): Promise<UpdateInfo | null> {
  try {
    if (!available()) return null;
    const last = Number(readRaw(LAST_CHECK_KEY) ?? "0");
    if (Number.isFinite(last) && now() - last < DAY_MS) return null;
    const result = await check();
    writeRaw(LAST_CHECK_KEY, String(now()));
    return result;
  } catch {
    return null;
  }
}

export type Progress = (received: number, total: number | undefined) => void;

export async function downloadAndInstallUpdate(onProgress: Progress): Promise<void> {
  if (!updaterAvailable()) throw new Error("Updates aren't available on this platform.");
  const found = await updaterCheck();
  if (!found) throw new Error("No update available any more.");
  let total: number | undefined;
  let received = 0;
  const unlisten = await listen<UpdaterDownloadEvent>(HOST_EVENTS.updaterDownload, ({ payload }) => {
    if (payload.event === "Started") {
      total = payload.data.contentLength ?? undefined;
      onProgress(0, total);
    } else if (payload.event === "Progress") {
      received += payload.data.chunkLength;
      onProgress(received, total);
    } else if (payload.event === "Finished") {
      onProgress(total ?? received, total);
    }
  });
  try {
    await updaterDownloadAndInstall();
  } finally {
    unlisten();
  }
}

export function relaunchApp(): Promise<void> {
  return relaunch();
}

function mb(bytes: number): string {
  return (bytes / 1048576).toFixed(1);
}

export function formatDownloadProgress(received: number, total?: number): string {
  return total ? `${mb(received)} / ${mb(total)} MB` : `${mb(received)} MB`;
}

function versionParts(v: string): number[] {
  return v.split(".").map((p) => {
    const m = /^\d+/.exec(p);
    return m ? Number(m[0]) : 0;
  });
}

export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const pa = versionParts(a);
  const pb = versionParts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}
