import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setSettingsStorageForTests } from "../../common/settings";
import { resetExistingUserForTests, tourStartForVersion, isExistingUser } from "./tips";
import { checkForUpdateDaily, compareVersions, formatDownloadProgress, updaterAvailable } from "./updater";

function memoryStore(init: Record<string, string> = {}) {
  const m = new Map(Object.entries(init));
  return {
    map: m,
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, v),
    removeItem: (k: string) => void m.delete(k),
  };
}

const HOUR = 3_600_000;
const NOW = 1_800_000_000_000;
const found = { version: "1.12.0", notes: "" };

describe("the daily update look", () => {
  let store: ReturnType<typeof memoryStore>;
  beforeEach(() => {
    store = memoryStore();
    setSettingsStorageForTests(store);
  });
  afterEach(() => setSettingsStorageForTests(undefined));

  it.each([
    ["never looked", null, true],
    ["not a number", "soon", true],
    ["23 hours ago", String(NOW - 23 * HOUR), false],
    ["24 hours ago", String(NOW - 24 * HOUR), true],
  ])("%s: looks = %s", async (_name, last, looks) => {
    if (last !== null) store.setItem("zudoze.update.lastCheck", last);
    const check = vi.fn().mockResolvedValue(null);
    await checkForUpdateDaily(() => NOW, check, () => true);
    expect(check).toHaveBeenCalledTimes(looks ? 1 : 0);
    if (looks) expect(store.getItem("zudoze.update.lastCheck")).toBe(String(NOW));
  });

  it("gives what it found", async () => {
    expect(await checkForUpdateDaily(() => NOW, async () => found, () => true)).toEqual(found);
  });

  it("stores nothing after a failed look, and never throws", async () => {
    const r = await checkForUpdateDaily(() => NOW, () => Promise.reject(new Error("offline")), () => true);
    expect(r).toBeNull();
    expect(store.getItem("zudoze.update.lastCheck")).toBeNull();
  });

  it("does nothing where the updater is not available", async () => {
    const check = vi.fn();
    expect(await checkForUpdateDaily(() => NOW, check, () => false)).toBeNull();
    expect(check).not.toHaveBeenCalled();
  });
});

describe("versions and progress", () => {
  it.each([
    ["1.10.0", "1.9.9", 1],
    ["1.2", "1.2.0", 0],
    ["2.x", "2.0", 0],
    ["1.11.1", "1.12.0", -1],
  ])("compareVersions(%s, %s) = %s", (a, b, r) => expect(compareVersions(a, b)).toBe(r));

  it("reads progress in MB", () => {
    expect(formatDownloadProgress(1_572_864, 10_485_760)).toBe("1.5 / 10.0 MB");
    expect(formatDownloadProgress(1_572_864)).toBe("1.5 MB");
  });

  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64)", true, true],
    ["Mozilla/5.0 (Linux; Android 14)", true, false],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17)", true, false],
    ["Mozilla/5.0 (X11; Linux x86_64)", false, false],
  ])("updater on %s in app %s: %s", (ua, inApp, r) => expect(updaterAvailable(ua, inApp)).toBe(r));
});

describe("the tour's start", () => {
  let store: ReturnType<typeof memoryStore>;
  beforeEach(() => {
    store = memoryStore();
    setSettingsStorageForTests(store);
    resetExistingUserForTests();
  });
  afterEach(() => setSettingsStorageForTests(undefined));

  it("opens at welcome on a new user's first start, then not again", () => {
    expect(tourStartForVersion("1.11.1", false)).toBe("welcome");
    expect(store.getItem("zudoze.tips.lastVersion")).toBe("1.11.1");
    expect(tourStartForVersion("1.11.1", false)).toBeNull();
  });

  it("opens nothing for an existing user without a stored version, and stores it", () => {
    expect(tourStartForVersion("1.11.1", true)).toBeNull();
    expect(store.getItem("zudoze.tips.lastVersion")).toBe("1.11.1");
  });

  it("announces the highest new version's card after an update", () => {
    store.setItem("zudoze.tips.lastVersion", "1.9.0");
    const map = { "1.10.0": "tables", "1.11.0": "plan", "1.12.0": "sync", "1.11.5": "nope" };
    expect(tourStartForVersion("1.11.1", true, map)).toBe("plan");
    expect(tourStartForVersion("1.11.5", true, map)).toBeNull();
  });

  it("counts as existing any setting but the tour's own", () => {
    expect(isExistingUser(() => ["zudoze.tips.lastVersion", "other"])).toBe(false);
    resetExistingUserForTests();
    expect(isExistingUser(() => ["zudoze.theme"])).toBe(true);
  });
});
