import { afterEach, describe, expect, it } from "vitest";
import { setSettingsStorageForTests } from "../../common/settings";
import { autoSyncChoices, chooseTheme, newestFirst, presetPlaceholders, readFontStack, readTheme, textSizePercent, trashSummary } from "./settingsModel";

function memoryStore(initial: Record<string, string> = {}) {
  const m = new Map(Object.entries(initial));
  return { getItem: (k: string) => m.get(k) ?? null, setItem: (k: string, v: string) => void m.set(k, v), removeItem: (k: string) => void m.delete(k), m };
}

afterEach(() => setSettingsStorageForTests(undefined));

describe("phone settings rules", () => {
  it.each([
    [10, "67%"],
    [15, "100%"],
    [16, "107%"],
    [28, "187%"],
  ])("a text size of %i reads %s", (size, text) => {
    expect(textSizePercent(size)).toBe(text);
  });

  it.each([
    [{}, "warm", "system"],
    [{ "zudoze.theme": "nord", "zudoze.fontStack": "noto" }, "nord", "noto"],
    [{ "zudoze.theme": "dark", "zudoze.fontStack": "comic" }, "warm", "system"],
  ])("stored %j reads as theme %s, font %s", (stored, theme, font) => {
    setSettingsStorageForTests(memoryStore(stored as Record<string, string>));
    expect(readTheme()).toBe(theme);
    expect(readFontStack()).toBe(font);
  });

  it("stores a theme and marks the page root, except for the base theme", () => {
    const store = memoryStore();
    setSettingsStorageForTests(store);
    const attrs = new Map<string, string>([["data-theme", "nord"]]);
    const root = { setAttribute: (k: string, v: string) => void attrs.set(k, v), removeAttribute: (k: string) => void attrs.delete(k) };
    chooseTheme("solarized", root);
    expect(attrs.get("data-theme")).toBe("solarized");
    chooseTheme("warm", root);
    expect(attrs.has("data-theme")).toBe(false);
    expect(store.m.get("zudoze.theme")).toBe("warm");
  });

  it.each([
    ["sarabun-th", { latin: "TH Sarabun New", complex: "TH Sarabun New", eastAsian: "Word's choice" }],
    ["cordia", { latin: "Cordia New", complex: "Cordia New", eastAsian: "Word's choice" }],
  ])("the %s preset's placeholders", (preset, expected) => {
    expect(presetPlaceholders(preset)).toEqual(expected);
  });

  it("offers the four intervals, and one more for a stored interval outside them", () => {
    expect(autoSyncChoices(60).map((c) => c.label)).toEqual(["30 seconds", "60 seconds", "2 minutes", "5 minutes"]);
    expect(autoSyncChoices(90).map((c) => c.value)).toEqual([30, 60, 90, 120, 300]);
  });

  it("counts the trash and puts the newest deletion first", () => {
    expect([trashSummary(0), trashSummary(1), trashSummary(3)]).toEqual(["Empty", "1 item(s)", "3 item(s)"]);
    const item = (name: string, deletedMs: number) => ({ trashedName: name, originalPath: `/n/${name}`, name, deletedMs });
    expect(newestFirst([item("a", 1), item("c", 3), item("b", 2)]).map((i) => i.name)).toEqual(["c", "b", "a"]);
  });
});
