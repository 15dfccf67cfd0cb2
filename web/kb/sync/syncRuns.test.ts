import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests, type EventHandler } from "../../host";
import { connectGoogleFromPhone, deviceName, googleConfigured, listenGoogleConnect, googleStatus, listenSyncEvents, runDriveSync, runFolderSync, type SyncEvent } from "./syncRuns";

type Handler = (args: Record<string, unknown>) => unknown;

function fakeHost(handlers: Record<string, Handler>) {
  const calls: [string, Record<string, unknown>][] = [];
  const listeners = new Map<string, EventHandler[]>();
  setTransportForTests({
    kind: "bridge",
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      const h = handlers[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return h(args);
    },
    async subscribe(event, handler) {
      listeners.set(event, [...(listeners.get(event) ?? []), handler]);
      return () => listeners.set(event, (listeners.get(event) ?? []).filter((h) => h !== handler));
    },
    fileUrl: () => null,
  });
  const emit = (event: string, payload: unknown) => (listeners.get(event) ?? []).forEach((h) => h({ event, payload }));
  return { calls, emit };
}

afterEach(() =>
  setTransportForTests({ kind: "none", invoke: () => Promise.reject("no"), subscribe: async () => () => undefined, fileUrl: () => null }),
);

describe("sync runs", () => {
  it("sends each run's keys, with no held paths and 3 at a time unless given", async () => {
    const { calls } = fakeHost({ drive_sync: () => null, sync_folders: () => null });
    await runDriveSync("kb", "/kb", "zudoze/kb", "Phone");
    await runFolderSync("kb", "/kb", "/hub/zudoze/kb", "PC", ["a.md"], 5, true);
    expect(calls).toEqual([
      ["drive_sync", { module: "kb", localRoot: "/kb", driveFolder: "zudoze/kb", device: "Phone", hold: [], parallel: 3 }],
      ["sync_folders", { module: "kb", localRoot: "/kb", remoteRoot: "/hub/zudoze/kb", device: "PC", hold: ["a.md"], parallel: 5, confirmMassDelete: true }],
    ]);
  });

  it("passes a refused run's text on unchanged", async () => {
    fakeHost({ drive_sync: () => Promise.reject("Sync already running for this folder") });
    await expect(runDriveSync("kb", "/kb", "zudoze/kb", "")).rejects.toBe("Sync already running for this folder");
  });

  it("turns the three run events into one kind of record, until stopped", async () => {
    const { emit } = fakeHost({});
    const seen: SyncEvent[] = [];
    const stop = listenSyncEvents((e) => seen.push(e));
    await Promise.resolve();
    const report = { uploaded: 1, downloaded: 0, deletedLocal: 0, deletedRemote: 0, conflicts: 0, warnings: [] };
    emit("sync:started", { module: "kb" });
    emit("sync:done", { module: "kb", report });
    emit("sync:error", { module: "kb", message: "offline" });
    stop();
    await Promise.resolve();
    emit("sync:started", { module: "kb" });
    expect(seen).toEqual([
      { kind: "started", module: "kb", report: undefined, message: undefined },
      { kind: "done", module: "kb", report, message: undefined },
      { kind: "error", module: "kb", report: undefined, message: "offline" },
    ]);
  });

  it("reads a failed Google question as no, and an empty device name as the fallback", async () => {
    fakeHost({ google_status: () => Promise.reject("boom"), google_configured: () => true, device_default_name: () => "  " });
    expect(await googleStatus()).toBe(false);
    expect(await googleConfigured()).toBe(true);
    expect(await deviceName("Mobile")).toBe("Mobile");
    fakeHost({ device_default_name: () => "Pixel" });
    expect(await deviceName("Mobile")).toBe("Pixel");
  });

  it.each([
    ["ios", "google_ios_connect", "pending"],
    ["android", "google_ios_connect", "pending"],
    ["desktop", "google_connect", "connected"],
  ])("on %s the phone's connect button uses %s and answers %s", async (platform, command, answer) => {
    const { calls } = fakeHost({ app_platform: () => platform, google_ios_connect: () => null, google_connect: () => null });
    expect(await connectGoogleFromPhone()).toBe(answer);
    expect(calls.map((c) => c[0])).toEqual(["app_platform", command]);
  });

  it("hears the phone sign-in's outcome with the failure's text", async () => {
    const { emit } = fakeHost({});
    const heard: string[] = [];
    const stop = listenGoogleConnect(
      () => heard.push("connected"),
      (m) => heard.push(`failed ${m}`),
    );
    await Promise.resolve();
    emit("google-connected", null);
    emit("google-connect-error", "access_denied");
    stop();
    await Promise.resolve();
    emit("google-connected", null);
    expect(heard).toEqual(["connected", "failed access_denied"]);
  });
});
