import { describe, expect, it } from "vitest";
import { closeTabs, dropBlankTab, initialTabsState, newTab, otherTabIds, tabIdsToRight, type TabsState } from "./tabs";

function state(names: string[], active: string): TabsState {
  const tabs = names.map((n) => ({ ...newTab(n === "blank" ? "" : `text of ${n}`, `${n}.md`, n === "blank" ? null : `/n/${n}.md`), id: n }));
  for (const t of tabs) if (t.path) t.savedContent = t.content;
  return { ...initialTabsState(), tabs, activeTabId: active };
}

describe("closing several tabs from a tab's menu", () => {
  it.each([
    ["Close Others on the active tab keeps it", ["a", "b", "c"], "b", "others", "b", ["b"], "b"],
    ["Close Others closing the active tab hands over to the clicked one", ["a", "b", "c"], "a", "others", "b", ["b"], "b"],
    ["Close to the Right keeps the active one when it stays", ["a", "b", "c", "d"], "a", "right", "b", ["a", "b"], "a"],
    ["Close to the Right closing the active tab hands over to the clicked one", ["a", "b", "c"], "c", "right", "a", ["a"], "a"],
  ])("%s", (_name, names, active, how, clicked, left, nowActive) => {
    const s = state(names, active);
    const ids = how === "others" ? otherTabIds(s, clicked) : tabIdsToRight(s, clicked);
    const next = closeTabs(s, ids, clicked);
    expect(next.tabs.map((t) => t.id)).toEqual(left);
    expect(next.activeTabId).toBe(nowActive);
  });
});

describe("the empty note of a first start", () => {
  it.each([
    ["goes when a file opened beside it", ["blank", "a"], "blank", ["a"]],
    ["stays when it is the only tab", ["blank"], "blank", ["blank"]],
    ["stays when it holds a file", ["a", "b"], "a", ["a", "b"]],
  ])("%s", (_name, names, drop, left) => {
    expect(dropBlankTab(state(names, names[names.length - 1]), drop).tabs.map((t) => t.id)).toEqual(left);
  });

  it("stays once typed in", () => {
    const s = state(["blank", "a"], "a");
    s.tabs[0] = { ...s.tabs[0], content: "draft" };
    expect(dropBlankTab(s, "blank").tabs).toHaveLength(2);
  });
});
