import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setSettingsStorageForTests } from "../../common/settings";
import {
  checkSyncFolders,
  dueForStart,
  formatSyncReport,
  holdPathFor,
  kbSyncReason,
  loadSyncSettings,
  massDeletionCount,
  saveSyncSettings,
  syncTargets,
  type SyncSettings,
} from "./syncModel";

const base: SyncSettings = { device: "", autoSync: true, hub: null, kbSync: true, autoSyncSecs: 60, parallel: 3 };

describe("sync settings", () => {
  let map: Map<string, string>;
  beforeEach(() => {
    map = new Map();
    setSettingsStorageForTests({ getItem: (k) => map.get(k) ?? null, setItem: (k, v) => void map.set(k, v), removeItem: (k) => void map.delete(k) });
  });
  afterEach(() => setSettingsStorageForTests(undefined));

  it.each([
    ["sync.parallel", "8", "parallel", 3],
    ["sync.parallel", "6", "parallel", 6],
    ["sync.autoSyncSecs", "10", "autoSyncSecs", 60],
    ["sync.autoSyncSecs", "abc", "autoSyncSecs", 60],
    ["sync.autoSyncSecs", "300", "autoSyncSecs", 300],
    ["sync.kbLastSyncMs", "0", "kbLastSyncMs", undefined],
  ] as const)("%s stored as %s reads back in range", (key, stored, field, expected) => {
    map.set(`zudoze.${key}`, stored);
    expect(loadSyncSettings()[field]).toBe(expected);
  });

  it("a synced folder saved before a folder was chosen reads back as no hub", () => {
    saveSyncSettings({ ...base, hub: { provider: "local", localPath: "" } });
    expect(map.get("zudoze.sync.hub.provider")).toBe("local");
    expect(loadSyncSettings().hub).toBeNull();
    saveSyncSettings({ ...base, hub: { provider: "drive", localPath: "x" }, kbLastSyncMs: 5 });
    expect(loadSyncSettings()).toMatchObject({ hub: { provider: "drive", localPath: "" }, kbLastSyncMs: 5 });
  });
});

describe("targets and folders", () => {
  it.each([
    [{ provider: "local" as const, localPath: "D:\\Sync\\" }, "C:\\KB", "D:\\Sync\\zudoze\\kb"],
    [{ provider: "local" as const, localPath: "/home/a/sync" }, "/home/a/kb", "/home/a/sync/zudoze/kb"],
    [{ provider: "drive" as const, localPath: "" }, "/kb", "zudoze/kb"],
  ])("hub %o gives the remote %s", (hub, root, remote) => {
    expect(syncTargets({ ...base, hub }, root)).toEqual([{ module: "kb", provider: hub.provider, localRoot: root, remote }]);
  });

  it("gives no target without a hub, with the Knowledge Base off or without its folder", () => {
    const hub = { provider: "drive" as const, localPath: "" };
    expect(syncTargets(base, "/kb")).toEqual([]);
    expect(syncTargets({ ...base, hub, kbSync: false }, "/kb")).toEqual([]);
    expect(syncTargets({ ...base, hub }, "")).toEqual([]);
  });

  it.each([
    ["a sync folder inside the Knowledge Base", "/home/a/kb/cloud", "/home/a/kb"],
    ["the Knowledge Base inside the sync folder", "/home/a/sync", "/home/a/sync/notes"],
    ["the same folder", "/home/a/kb/", "/home/a/kb"],
  ])("gives no target, so no run starts, for %s", (_name, localPath, root) => {
    expect(syncTargets({ ...base, kbSync: true, hub: { provider: "local", localPath } }, root)).toEqual([]);
  });

  it.each([
    ["C:\\KB", "c:/kb/", "Hub folder and KB folder must be different."],
    ["C:\\KB\\sync", "C:\\KB", "The sync folder is inside the Knowledge Base folder. Pick a folder outside it."],
    ["/home/a", "/home/a/kb", "The Knowledge Base folder is inside the sync folder. Pick a different sync folder."],
    ["C:\\KBX", "C:\\KB", null],
    ["", "C:\\KB", null],
  ])("checkSyncFolders(%s, %s)", (hub, kb, expected) => {
    expect(checkSyncFolders(hub, kb)).toBe(expected);
  });

  it.each([
    ["C:\\KB", "c:\\kb\\2024\\Note.md", "2024/Note.md"],
    ["C:\\KB", "C:\\KB", null],
    ["C:\\KB", "C:\\KBX\\a.md", null],
    ["/kb/", "/kb/a.md", "a.md"],
    ["/kb", null, null],
  ])("holdPathFor(%s, %s)", (root, open, expected) => {
    expect(holdPathFor(root, open)).toBe(expected);
  });

  it("names the first reason the Knowledge Base cannot be synced", () => {
    expect(kbSyncReason(base, "", false)).toBe("Choose a Knowledge Base folder above first.");
    expect(kbSyncReason(base, "/kb", false)).toBe("Sync is not set up yet.");
    expect(kbSyncReason({ ...base, hub: { provider: "local", localPath: "/kb/in" } }, "/kb", false)).toMatch(/inside the Knowledge Base/);
    expect(kbSyncReason({ ...base, hub: { provider: "drive", localPath: "" } }, "/kb", false)).toBe("Your Google account is not connected yet.");
    expect(kbSyncReason({ ...base, hub: { provider: "drive", localPath: "" } }, "/kb", true)).toBeNull();
  });
});

describe("runs", () => {
  const report = { uploaded: 0, downloaded: 0, deletedLocal: 0, deletedRemote: 0, conflicts: 0, warnings: [] as string[] };
  it.each([
    [{}, "Already up to date"],
    [{ uploaded: 2, conflicts: 1 }, "↑2 · ⚠ 1 conflict"],
    [{ downloaded: 1, deletedLocal: 2, deletedRemote: 3, warnings: ["a", "b"] }, "↓1 · \u2212local 2 · \u2212remote 3 · ⚠ 2 warning(s)"],
  ])("formatSyncReport(%o)", (counts, text) => {
    expect(formatSyncReport({ ...report, ...counts })).toBe(text);
  });

  it("holds back automatic starts within the interval, never manual ones", () => {
    expect(dueForStart(undefined, 1000, true, 60)).toBe(true);
    expect(dueForStart(1000, 30_000, true, 60)).toBe(false);
    expect(dueForStart(1000, 61_000, true, 60)).toBe(true);
    expect(dueForStart(1000, 2000, false, 60)).toBe(true);
  });

  it("recognises a run held back for deleting most of a side's notes", () => {
    expect(massDeletionCount("This sync would delete 12 of the 20 notes on this device, so nothing was synced or deleted.")).toBe(12);
    expect(massDeletionCount("The local folder lists no files although the last sync agreed on 7, so nothing was synced or deleted.")).toBe(7);
    expect(massDeletionCount("Not a directory (os error 20)")).toBeNull();
  });
});
