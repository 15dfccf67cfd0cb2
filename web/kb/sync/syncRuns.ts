// Starting sync runs, hearing how they end, and the Google account behind the
// Drive ones. Shared by the desktop shell's sync glue and the phone layout;
// no React here.
import { cmd, HOST_EVENTS, listen } from "../../host";
import type { SyncReport } from "./syncModel";

export type SyncEvent = { kind: "started" | "done" | "error"; module: string; report?: SyncReport; message?: string };

/** The device name a phone syncs under when the system gives none. */
export const FALLBACK_MOBILE_DEVICE = "Mobile";

/**
 * Starts a run against a folder another program keeps in sync. Resolves once
 * the native side has accepted it; the outcome arrives as a sync event.
 */
export function runFolderSync(
  module: string,
  localRoot: string,
  remoteRoot: string,
  device: string,
  hold: string[] = [],
  parallel = 3,
  confirmMassDelete = false,
): Promise<void> {
  const extra = confirmMassDelete ? { confirmMassDelete: true } : {};
  return cmd.syncFolders({ module, localRoot, remoteRoot, device, hold, parallel, ...extra }).then(() => undefined);
}

/** Starts a run against a folder in the user's Drive; as runFolderSync. */
export function runDriveSync(
  module: string,
  localRoot: string,
  driveFolder: string,
  device: string,
  hold: string[] = [],
  parallel = 3,
  confirmMassDelete = false,
): Promise<void> {
  const extra = confirmMassDelete ? { confirmMassDelete: true } : {};
  return cmd.driveSync({ module, localRoot, driveFolder, device, hold, parallel, ...extra }).then(() => undefined);
}

/** Listens to the three run events; the answer stops listening. */
export function listenSyncEvents(callback: (e: SyncEvent) => void): () => void {
  const offs: Promise<() => void>[] = [];
  const on = (name: string, kind: SyncEvent["kind"]) =>
    offs.push(
      listen<{ module?: string; report?: SyncReport; message?: string }>(name, (e) =>
        callback({ kind, module: e.payload?.module ?? "", report: e.payload?.report, message: e.payload?.message }),
      ).catch(() => () => undefined),
    );
  on(HOST_EVENTS.syncStarted, "started");
  on(HOST_EVENTS.syncDone, "done");
  on(HOST_EVENTS.syncError, "error");
  return () => offs.forEach((p) => void p.then((off) => off()));
}

/** Whether this build can talk to Google at all; any failure reads as no. */
export const googleConfigured = (): Promise<boolean> => cmd.googleConfigured().then((v) => v === true, () => false);
/** Whether a Google account is connected; any failure reads as no. */
export const googleStatus = (): Promise<boolean> => cmd.googleStatus().then((v) => v === true, () => false);
export const googleConnect = (): Promise<void> => cmd.googleConnect().then(() => undefined);
export const googleIosConnect = (): Promise<void> => cmd.googleIosConnect().then(() => undefined);
export const googleDisconnect = (): Promise<void> => cmd.googleDisconnect().then(() => undefined);

/**
 * Connects Google from the phone layout. On a phone the sign-in ends outside
 * the page and is heard through listenGoogleConnect ("pending"). A desktop
 * build showing this layout has no route back for that redirect, so it signs
 * in through the loopback redirect instead and answers once connected.
 */
export async function connectGoogleFromPhone(): Promise<"pending" | "connected"> {
  const platform = await cmd.appPlatform().catch(() => "desktop");
  if (platform === "ios" || platform === "android") {
    await googleIosConnect();
    return "pending";
  }
  await googleConnect();
  return "connected";
}

/**
 * Hears the outcome of the phone's sign-in, which ends outside the page:
 * `connected` on success, `failed` with the native text otherwise.
 */
export function listenGoogleConnect(connected: () => void, failed: (message: string) => void): () => void {
  const offs = [
    listen(HOST_EVENTS.googleConnected, () => connected()).catch(() => () => undefined),
    listen<unknown>(HOST_EVENTS.googleConnectError, (e) => failed(typeof e.payload === "string" ? e.payload : String(e.payload ?? ""))).catch(
      () => () => undefined,
    ),
  ];
  return () => offs.forEach((p) => void p.then((off) => off()));
}

/** The system's name for this device, or `fallback` when it gives none. */
export function deviceName(fallback: string): Promise<string> {
  return cmd.deviceDefaultName().then(
    (name) => (typeof name === "string" && name.trim() ? name : fallback),
    () => fallback,
  );
}
