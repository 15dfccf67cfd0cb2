import { describe, expect, it } from "vitest";
import { fenceInfo, isFenceLine, joinListCounters, orderedListLabel, type OpenList } from "./listLabels";
import { rememberWidgetHeight, widgetHeights } from "../preview/widgetHeights";

const O = (counter: number): OpenList => ({ type: "OrderedList", counter });
const B = (counter: number): OpenList => ({ type: "BulletList", counter });

describe("list labels", () => {
  it.each<[string, OpenList[], boolean, string]>([
    ["flat", [O(3)], false, "3."],
    ["nested flag off uses the innermost", [O(1), O(2)], false, "2."],
    ["nested ordered lists join", [O(1), O(2)], true, "1.2"],
    ["a bullet between starts again", [O(4), B(1), O(1)], true, "1."],
    ["empty stack", [], true, "1."],
  ])("%s", (_n, stack, nested, label) => expect(orderedListLabel(stack, nested)).toBe(label));

  it("joins counters", () => {
    expect(joinListCounters([3])).toBe("3.");
    expect(joinListCounters([1, 2, 3])).toBe("1.2.3");
  });
});

describe("fences", () => {
  it.each([
    ["```js", true, "js"],
    ["  ~~~ Mermaid ", true, "mermaid"],
    ["``", false, ""],
    ["text ```", false, "text ```"],
  ])("%s", (line, fence, info) => {
    expect(isFenceLine(line)).toBe(fence);
    if (fence) expect(fenceInfo(line)).toBe(info);
  });
});

describe("widget heights", () => {
  it("keeps at most 500 keys, oldest dropped, and ignores empty heights", () => {
    widgetHeights.clear();
    for (let i = 0; i < 501; i++) rememberWidgetHeight(`k${i}`, i + 0.4);
    rememberWidgetHeight("zero", 0);
    expect(widgetHeights.size).toBe(500);
    expect(widgetHeights.has("k0")).toBe(false);
    expect(widgetHeights.get("k10")).toBe(10);
    expect(widgetHeights.has("zero")).toBe(false);
  });
});
