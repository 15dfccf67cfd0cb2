import { describe, expect, it } from "vitest";
import { closeTabs, dropBlankTab, initialTabsState, keepUserFront, newTab, otherTabIds, tabIdsToRight, type TabsState } from "./tabs";

function state(names: string[], active: string): TabsState {
  const tabs = names.map((n) => ({ ...newTab(n === "blank" ? "" : `text of ${n}`, `${n}.md`, n === "blank" ? null : `/n/${n}.md`), id: n }));
  for (const t of tabs) if (t.path) t.savedContent = t.openedText;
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
    s.tabs[0] = { ...s.tabs[0], dirty: true };
    expect(dropBlankTab(s, "blank").tabs).toHaveLength(2);
  });
});

describe("a file opened at start after the user chose a tab", () => {
  it.each([
    ["a new tab stands before the user's, which stays in front", ["a", "user", "start"], "start", "user", true, ["a", "start", "user"], "user"],
    ["a tab that was open keeps its place", ["start", "a", "user"], "start", "user", false, ["start", "a", "user"], "user"],
    ["the user's own choice of the same file changes nothing", ["a", "user"], "user", "user", false, ["a", "user"], "user"],
    ["a user's tab closed meanwhile leaves the start-up tab in front", ["a", "start"], "start", "gone", true, ["a", "start"], "start"],
  ])("%s", (_name, names, opened, user, isNew, order, front) => {
    const next = keepUserFront(state(names, opened), opened, user, isNew);
    expect(next.tabs.map((t) => t.id)).toEqual(order);
    expect(next.activeTabId).toBe(front);
  });
});
