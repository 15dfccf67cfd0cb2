import { afterEach, describe, expect, it } from "vitest";
import { setSettingsStorageForTests } from "../../common/settings";
import {
  applyBackupPrefs,
  autoBackupDue,
  backupSealing,
  NO_BACKUP_PASSWORD,
  backupDisplayName,
  backupFileName,
  buildBackupManifest,
  changedSettings,
  chooserDetail,
  collectBackupPrefs,
  isConfigBackupManifest,
  isEncryptedEnvelope,
  joinFolder,
  restoredSession,
} from "./backupModel";

function memoryStorage(entries: [string, string][] = []) {
  const map = new Map(entries);
  return {
    map,
    get length() {
      return map.size;
    },
    key: (i: number) => [...map.keys()][i] ?? null,
    getItem: (k: string) => map.get(k) ?? null,
    setItem: (k: string, v: string) => void map.set(k, v),
    removeItem: (k: string) => void map.delete(k),
  };
}

describe("backup settings", () => {
  afterEach(() => setSettingsStorageForTests(undefined));

  it("copies the prefixed settings but never the password or the once-a-day marker", () => {
    const s = memoryStorage([
      ["zudoze.theme", "nord"],
      ["zudoze.autobackup.passphrase", "secret"],
      ["zudoze.autobackup.lastDate", "2025-01-05"],
      ["zudoze.autobackup.lastAt", "123"],
      ["other", "x"],
    ]);
    setSettingsStorageForTests(s);
    expect(collectBackupPrefs()).toEqual({ "zudoze.theme": "nord", "zudoze.autobackup.lastAt": "123" });
  });

  it("restores only prefixed text values and leaves settings the backup lacks", () => {
    const s = memoryStorage([["zudoze.keep", "mine"], ["zudoze.theme", "clean"]]);
    setSettingsStorageForTests(s);
    expect(changedSettings({ "zudoze.theme": "nord", "zudoze.keep": "mine" })).toEqual(["zudoze.theme"]);
    expect(applyBackupPrefs({ "zudoze.theme": "nord", "evil": "x", "zudoze.n": 5 })).toBe(1);
    expect(Object.fromEntries(s.map)).toEqual({ "zudoze.keep": "mine", "zudoze.theme": "nord" });
  });

  it("counts the settings written before the storage refused one", () => {
    const s = memoryStorage();
    s.setItem = (k: string, v: string) => {
      if (s.map.size > 0) throw new Error("full");
      s.map.set(k, v);
    };
    setSettingsStorageForTests(s);
    expect(applyBackupPrefs({ "zudoze.a": "1", "zudoze.b": "2", "zudoze.c": "3" })).toBe(1);
    expect(Object.fromEntries(s.map)).toEqual({ "zudoze.a": "1" });
  });
});

describe("backup files", () => {
  it("names files by local date and time and shows them back", () => {
    const d = new Date(2025, 0, 5, 9, 3, 7);
    expect(backupFileName(d, false)).toBe("zudoze-backup-20250105-090307.zip");
    expect(backupFileName(d, true)).toBe("zudoze-backup-20250105-090307.zudoze");
    expect(backupDisplayName("zudoze-backup-20250105-090307.zudoze")).toBe("2025-01-05 09:03");
    expect(backupDisplayName("notes.zip")).toBe("notes.zip");
    expect(joinFolder("C:\\B\\", "f.zip")).toBe("C:\\B\\f.zip");
    expect(joinFolder("/b//", "f.zip")).toBe("/b/f.zip");
  });

  it.each([
    [{ kind: "zudoze-config-backup", prefs: {} }, true, false],
    [{ kind: "zudoze-config-backup", prefs: null }, false, false],
    [{ kind: "zudoze-config-backup-encrypted", data: "d", salt: "s" }, false, true],
    [{ kind: "zudoze-config-backup-encrypted", data: "d" }, false, false],
    [[1], false, false],
  ])("%o is a manifest: %s, an envelope: %s", (v, manifest, envelope) => {
    expect(isConfigBackupManifest(v)).toBe(manifest);
    expect(isEncryptedEnvelope(v)).toBe(envelope);
  });

  it("says when and with what a backup was made", () => {
    const m = buildBackupManifest("settings", new Date("2025-01-05T09:03:07.000Z"), "", {}, null);
    expect(m).toEqual({ app: "zudoze", kind: "zudoze-config-backup", version: 1, exportedAt: "2025-01-05T09:03:07.000Z", appVersion: "", scope: "settings", prefs: {} });
    expect(chooserDetail(m, () => "5 Jan")).toBe("This backup was made on 5 Jan.");
    expect(chooserDetail({ ...m, exportedAt: "x", appVersion: "1.2" }, () => "")).toBe("This backup was made with Zudoze 1.2.");
    expect(chooserDetail({ ...m, exportedAt: "x" })).toBe("This backup was made.");
  });
});

describe("restoring a session", () => {
  it("keeps folders and files found here and turns tabs of missing files into unsaved notes", async () => {
    const backup = {
      version: 2 as const,
      tabs: [
        { id: "a", path: "/here.md", vaultId: "v1", content: "A" },
        { id: "b", path: "/gone.md", vaultId: "v1", content: "B" },
        { id: "c", path: null, content: "C" },
      ],
      activeTabId: "zz",
      vaults: [
        { id: "v1", path: "/dir" },
        { id: "v2", path: "/nodir" },
      ],
      activeVaultId: "v2",
      recentFiles: ["/here.md"],
      untitledCounter: 4,
    };
    const { session, counts } = await restoredSession(backup, async (p) => p === "/dir", async (p) => p === "/here.md");
    expect(counts).toEqual({ vaultsKept: 1, vaultsMissing: 1, tabsKept: 1, tabsMissing: 1, unsaved: 1 });
    expect(session.tabs[1]).toEqual({ id: "b", path: null, content: "B" });
    expect(session.activeTabId).toBe("a");
    expect(session.activeVaultId).toBe("v1");
    expect(session.untitledCounter).toBe(4);
  });
});

describe("automatic backup", () => {
  it.each([
    [{ enabled: false, folder: "/b", lastDate: "", today: "2025-01-05", force: true }, false],
    [{ enabled: true, folder: "", lastDate: "", today: "2025-01-05", force: true }, false],
    [{ enabled: true, folder: "/b", lastDate: "2025-01-05", today: "2025-01-05", force: false }, false],
    [{ enabled: true, folder: "/b", lastDate: "2025-01-05", today: "2025-01-05", force: true }, true],
    [{ enabled: true, folder: "/b", lastDate: "2025-01-04", today: "2025-01-05", force: false }, true],
  ])("%o runs: %s", (o, due) => {
    expect(autoBackupDue(o)).toBe(due);
  });
});

describe("a backup the user asked to protect", () => {
  it.each([
    ["protection off", { protect: false, password: "", readError: null, userPresent: false }, { kind: "plain" }],
    ["the password read", { protect: true, password: "pw", readError: null, userPresent: false }, { kind: "sealed", password: "pw" }],
    // No keyring answers: the host says so rather than answer "".
    [
      "the keyring not answering, daily run",
      { protect: true, password: "", readError: "The keyring does not answer. Start it (or log in again) and try again.", userPresent: false },
      { kind: "skip", reason: "The keyring does not answer. Start it (or log in again) and try again." },
    ],
    [
      "the keyring locked, Back up now",
      { protect: true, password: "", readError: "The keyring is locked. Unlock it and try again.", userPresent: true },
      { kind: "ask", reason: "The keyring is locked. Unlock it and try again." },
    ],
    ["no password set, daily run", { protect: true, password: "", readError: null, userPresent: false }, { kind: "skip", reason: NO_BACKUP_PASSWORD }],
    ["no password set, Back up now", { protect: true, password: "", readError: null, userPresent: true }, { kind: "ask", reason: NO_BACKUP_PASSWORD }],
    ["a password beside a read error", { protect: true, password: "stale", readError: "failed", userPresent: false }, { kind: "skip", reason: "failed" }],
  ] as const)("%s", (_name, input, want) => {
    expect(backupSealing(input)).toEqual(want);
  });
});
