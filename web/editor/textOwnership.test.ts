import { describe, expect, it } from "vitest";
import { RecentTexts, shouldTakeHostText } from "./textOwnership";

describe("whose text wins", () => {
  const recent = new RecentTexts(4);
  for (const t of ["a", "ab", "abc"]) recent.remember(t);

  it.each<[string, string, string, boolean, boolean, boolean]>([
    // [case, incoming, current, focused, reload, takes]
    ["the same text", "abc", "abc", false, false, false],
    ["an older text of the editor's own, focused", "ab", "abc", true, false, false],
    ["an older text of the editor's own, not focused", "a", "abc", false, false, false],
    ["a new text while focused waits", "xyz", "abc", true, false, false],
    ["a new text without focus", "xyz", "abc", false, false, true],
    ["a reload from disk wins over focus", "disk", "abc", true, true, true],
    ["a reload to an older text still wins", "ab", "abc", true, true, true],
  ])("%s", (_n, incoming, current, focused, reloadRequested, takes) => {
    expect(shouldTakeHostText({ incoming, current, focused, reloadRequested, recent })).toBe(takes);
  });

  it("keeps a bounded number of texts", () => {
    const r = new RecentTexts(3, 10);
    for (const t of ["1", "2", "3", "4"]) r.remember(t);
    expect([r.has("1"), r.has("2"), r.has("4")]).toEqual([false, true, true]);
    const big = new RecentTexts(8, 10);
    for (const t of ["aaaaaa", "bbbbbb", "cccccc"]) big.remember(t);
    // Two texts always stay, even past the size limit.
    expect([big.has("aaaaaa"), big.has("bbbbbb"), big.has("cccccc")]).toEqual([false, true, true]);
  });
});
