import { afterEach, describe, expect, it } from "vitest";
import { resetHtmlPrefsForTests, toggleHtmlAutoUpdate, zoomHtml } from "./htmlViewPrefs";
import { setSettingsStorageForTests } from "../common/settings";

function memory(initial: Record<string, string>) {
  const data = new Map(Object.entries(initial));
  return {
    data,
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
  };
}

afterEach(() => {
  setSettingsStorageForTests(undefined);
  resetHtmlPrefsForTests();
});

describe("HTML view settings", () => {
  it.each([
    [{}, 1, "1.1"],
    [{ "zudoze.htmlZoom": "1.3" }, 1, "1.1"],
    [{ "zudoze.htmlZoom": "3" }, 1, "3"],
    [{ "zudoze.htmlZoom": "0.5" }, -1, "0.5"],
    [{ "zudoze.htmlZoom": "2" }, 0, "1"],
    [{ "zudoze.htmlZoom": "abc" }, -1, "0.9"],
  ] as const)("stored %j, step %i -> %s", (stored, dir, after) => {
    const m = memory(stored);
    setSettingsStorageForTests(m);
    zoomHtml(dir);
    expect(m.data.get("zudoze.htmlZoom")).toBe(after);
  });

  it("flips auto update and stores it at once", () => {
    const m = memory({});
    setSettingsStorageForTests(m);
    toggleHtmlAutoUpdate();
    expect(m.data.get("zudoze.htmlAutoUpdate")).toBe("false");
    toggleHtmlAutoUpdate();
    expect(m.data.get("zudoze.htmlAutoUpdate")).toBe("true");
  });
});
