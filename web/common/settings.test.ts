import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  DEFAULT_CAPTURE_SETTINGS,
  getBoolSetting,
  getNumberSetting,
  getRecordSetting,
  getSetting,
  loadCaptureSettings,
  saveCaptureSettings,
  setBoolSetting,
  setNumberSetting,
  setSettingsStorageForTests,
  storedSettingKeys,
  writeRaw,
  loadHtmlAutoUpdate,
  loadHtmlZoom,
  stepHtmlZoom,
  toggleHtmlAutoUpdate,
  type CaptureSettings,
} from "./settings";

class MemoryStorage {
  map = new Map<string, string>();
  getItem(k: string) {
    return this.map.has(k) ? this.map.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.map.set(k, String(v));
  }
  removeItem(k: string) {
    this.map.delete(k);
  }
  get length() {
    return this.map.size;
  }
  key(i: number) {
    return [...this.map.keys()][i] ?? null;
  }
}

const failing = {
  getItem(): string | null {
    throw new Error("SecurityError");
  },
  setItem() {
    throw new Error("QuotaExceededError");
  },
  removeItem() {
    throw new Error("SecurityError");
  },
};

let mem: MemoryStorage;
beforeEach(() => {
  mem = new MemoryStorage();
  setSettingsStorageForTests(mem);
});
afterEach(() => setSettingsStorageForTests(undefined));

describe("typed accessors", () => {
  it.each([
    ["true", false, true],
    ["false", true, false],
    ["1", true, false],
    ["TRUE", true, false],
    ["", true, false],
    [null, true, true],
    [null, false, false],
  ])("boolean stored %j with default %j reads %j", (stored, def, want) => {
    if (stored !== null) mem.setItem("zudoze.flag", stored);
    expect(getBoolSetting("flag", def)).toBe(want);
  });

  it.each([
    ["12.5", 12.5],
    ["", 0],
    ["abc", 7],
    ["Infinity", 7],
    ["NaN", 7],
    [null, 7],
  ])("number stored %j reads %j (default 7)", (stored, want) => {
    if (stored !== null) mem.setItem("zudoze.n", stored);
    expect(getNumberSetting("n", 7)).toBe(want);
  });

  it("writes under the prefix with the standard encodings", () => {
    setBoolSetting("a", true);
    setNumberSetting("b", 0.5);
    expect(mem.map.get("zudoze.a")).toBe("true");
    expect(mem.map.get("zudoze.b")).toBe("0.5");
    mem.setItem("zudoze.t", "");
    expect(getSetting("t", "x")).toBe("");
  });

  it("lays a stored record over the defaults and ignores a damaged one", () => {
    mem.setItem("zudoze.r", '{"a":5}');
    expect(getRecordSetting("r", { a: 1, b: 2 })).toEqual({ a: 5, b: 2 });
    for (const bad of ["[1]", "not json", "null", "3"]) {
      mem.setItem("zudoze.r", bad);
      expect(getRecordSetting("r", { a: 1, b: 2 })).toEqual({ a: 1, b: 2 });
    }
  });

  it("gives every default and never throws when storage fails", () => {
    setSettingsStorageForTests(failing);
    expect(getBoolSetting("x", true)).toBe(true);
    expect(getNumberSetting("x", 3)).toBe(3);
    expect(getSetting("x", "d")).toBe("d");
    expect(() => setBoolSetting("x", true)).not.toThrow();
    expect(loadCaptureSettings()).toEqual(DEFAULT_CAPTURE_SETTINGS);
    expect(() => saveCaptureSettings({ ...DEFAULT_CAPTURE_SETTINGS })).not.toThrow();
    setSettingsStorageForTests(null);
    expect(loadCaptureSettings()).toEqual(DEFAULT_CAPTURE_SETTINGS);
  });

  it("lists only the prefixed keys, and none where the storage cannot be listed or is missing", () => {
    mem.setItem("zudoze.theme", "nord");
    mem.setItem("other", "x");
    mem.setItem("zudoze.tips.lastVersion", "1");
    expect(storedSettingKeys()).toEqual(["zudoze.theme", "zudoze.tips.lastVersion"]);
    setSettingsStorageForTests(failing);
    expect(storedSettingKeys()).toEqual([]);
    setSettingsStorageForTests(null);
    expect(storedSettingKeys()).toEqual([]);
  });

  it.each([
    ["kept", () => mem, true],
    ["refused", () => failing, false],
    ["no storage", () => null, false],
  ])("a raw write says whether it was %s", (_, storage, kept) => {
    setSettingsStorageForTests(storage());
    expect(writeRaw("zudoze.a", "1")).toBe(kept);
  });
});

describe("CaptureSettings", () => {
  it("reads the defaults when nothing is stored", () => {
    expect(loadCaptureSettings()).toEqual(DEFAULT_CAPTURE_SETTINGS);
  });

  it.each<[string, string, keyof CaptureSettings, unknown]>([
    ["ui.tabMaxRows", "2.6", "tabMaxRows", 3],
    ["ui.tabMaxRows", "2.5", "tabMaxRows", 3],
    ["ui.tabMaxRows", "0", "tabMaxRows", 1],
    ["ui.tabMaxRows", "", "tabMaxRows", 1],
    ["ui.tabMaxRows", "100", "tabMaxRows", 8],
    ["ui.tabMaxRows", "many", "tabMaxRows", 3],
    ["autobackup.keep", "0", "autoBackupKeep", 1],
    ["autobackup.keep", "250", "autoBackupKeep", 90],
    ["autobackup.keep", "14.4", "autoBackupKeep", 14],
    ["capture.htmlImageMaxMB", "0", "htmlImageMaxMB", 2],
    ["capture.htmlImageMaxMB", "-1", "htmlImageMaxMB", 2],
    ["capture.htmlImageMaxMB", "0.5", "htmlImageMaxMB", 0.5],
    ["capture.separator", "Rule", "separator", "blank"],
    ["capture.separator", "newline", "separator", "newline"],
    ["capture.format", "MD", "format", "md"],
    ["capture.format", "html", "format", "html"],
    ["capture.format", "txt", "format", "txt"],
    ["export.docxStyle", "cordia", "docxStyle", "cordia"],
    ["export.docxStyle", "Cordia", "docxStyle", "sarabun-th"],
    ["export.pdfStyle", "print", "pdfStyle", "live"],
    ["ui.tabLayout", "multi", "tabLayout", "multi"],
    ["ui.tabLayout", "Multi", "tabLayout", "single"],
    ["capture.enabled", "1", "enabled", false],
    ["capture.urlSchemeEnabled", "TRUE", "urlSchemeEnabled", false],
    ["capture.focusAppend", "true", "focusAppend", true],
  ])("%s holding %j reads %s = %j", (key, stored, field, want) => {
    mem.setItem("zudoze." + key, stored);
    expect(loadCaptureSettings()[field]).toEqual(want);
  });

  it("survives a save and load unchanged, every field and a fraction included", () => {
    const s: CaptureSettings = {
      enabled: false,
      hotkeyNew: "Alt+1",
      hotkeyAppend: "",
      separator: "rule",
      format: "html",
      focusNew: false,
      focusAppend: true,
      pasteWebAsMarkdown: false,
      htmlImageMaxMB: 0.75,
      urlSchemeEnabled: false,
      docxStyle: "cordia",
      docxFontLatin: "Arial",
      docxFontComplex: "TH Sarabun New",
      docxFontEastAsian: "MS Mincho",
      pdfStyle: "live",
      pdfFontLatin: "a",
      pdfFontThai: "b",
      pdfFontMono: "c",
      tabLayout: "multi",
      tabMaxRows: 5,
      autoBackupEnabled: true,
      autoBackupFolder: "/home/u/Backups",
      autoBackupKeep: 30,
      autoBackupEncrypt: true,
    };
    saveCaptureSettings(s);
    expect(loadCaptureSettings()).toEqual(s);
    expect(mem.map.get("zudoze.export.docxStyle")).toBe("cordia");
  });

  it("never writes a backup password to page storage", () => {
    saveCaptureSettings({ ...DEFAULT_CAPTURE_SETTINGS, autoBackupEncrypt: true });
    expect([...mem.map.keys()].some((k) => k.includes("passphrase"))).toBe(false);
  });
});

describe("HTML preview settings", () => {
  let mem: MemoryStorage;
  beforeEach(() => {
    mem = new MemoryStorage();
    setSettingsStorageForTests(mem);
  });
  afterEach(() => setSettingsStorageForTests(undefined));

  it.each([
    ["missing", null, 1],
    ["a step", "1.25", 1.25],
    ["not a step", "1.3", 1],
    ["not a number", "big", 1],
  ])("stored zoom %s reads as the step or 1", (_name, stored, expected) => {
    if (stored !== null) mem.setItem("zudoze.htmlZoom", stored);
    expect(loadHtmlZoom()).toBe(expected);
  });

  it.each([
    [1, 1, 1.1],
    [1, -1, 0.9],
    [2.5, 3, 3],
    [0.5, -1, 0.5],
    [1.3, 1, 1.1],
    [2, 0, 1],
  ])("zoom %s stepped by %s is %s and is stored", (from, step, expected) => {
    expect(stepHtmlZoom(from, step)).toBe(expected);
    expect(mem.getItem("zudoze.htmlZoom")).toBe(String(expected));
  });

  it("auto update is on by default and each toggle flips and stores it", () => {
    expect(loadHtmlAutoUpdate()).toBe(true);
    expect(toggleHtmlAutoUpdate()).toBe(false);
    expect(mem.getItem("zudoze.htmlAutoUpdate")).toBe("false");
    expect(toggleHtmlAutoUpdate()).toBe(true);
  });
});
