import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { loadOutlineSettings, outlineAvailability, saveOutlineSettings } from "./outlineSettings";

const store = new Map<string, string>();
beforeEach(() => {
  store.clear();
  (globalThis as { localStorage?: unknown }).localStorage = {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
  };
});
afterEach(() => {
  delete (globalThis as { localStorage?: unknown }).localStorage;
});

describe("outline settings", () => {
  it.each<[Record<string, string>, { pinned: boolean; open: boolean; depth: number; width: number }]>([
    [{}, { pinned: false, open: false, depth: 3, width: 290 }],
    [{ "outline.pinned": "false", "outline.open": "true" }, { pinned: false, open: false, depth: 3, width: 290 }],
    [{ "outline.pinned": "true", "outline.open": "true" }, { pinned: true, open: true, depth: 3, width: 290 }],
    [{ "outline.depth": "9", "outline.width": "120" }, { pinned: false, open: false, depth: 3, width: 200 }],
    [{ "outline.depth": "text", "outline.width": "350" }, { pinned: false, open: false, depth: 3, width: 350 }],
    [{ "outline.depth": "5" }, { pinned: false, open: false, depth: 5, width: 290 }],
  ])("%o reads as %o", (stored, settings) => {
    for (const [k, v] of Object.entries(stored)) store.set("zudoze." + k, v);
    expect(loadOutlineSettings()).toEqual(settings);
  });

  it("what is saved reads back", () => {
    saveOutlineSettings({ pinned: true, open: true, depth: 2, width: 333 });
    expect(loadOutlineSettings()).toEqual({ pinned: true, open: true, depth: 2, width: 333 });
  });

  it.each<[Parameters<typeof outlineAvailability>[0], boolean, string]>([
    [{ knowledgeBase: { entryOpen: false } }, false, "No entry open"],
    [{ knowledgeBase: { entryOpen: true } }, true, ""],
    [{ tab: null }, false, "No document open"],
    [{ tab: { kind: "markdown", plan: true } }, false, "Plan mode has no outline"],
    [{ tab: { kind: "other", plan: false } }, false, "This file type has no headings"],
    [{ tab: { kind: "html", plan: false } }, true, ""],
  ])("availability of %o", (subject, available, reason) => {
    expect(outlineAvailability(subject)).toEqual({ available, reason });
  });
});
