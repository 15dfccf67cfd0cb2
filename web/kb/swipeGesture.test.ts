import { describe, expect, it } from "vitest";
import { dragOffset, settleSide, sideOffset, swipeDirection } from "./swipeGesture";

describe("swipe gesture", () => {
  it.each([
    [3, 4, null],
    [5, -5, null],
    [6, 2, "h"],
    [-7, 6, "h"],
    [2, 6, "v"],
    [6, 6, "v"],
    [-6, -9, "v"],
  ] as const)("a move of %i,%i decides %s", (dx, dy, dir) => {
    expect(swipeDirection(dx, dy)).toBe(dir);
  });

  it.each([
    // revealed, dx, secondary, offset
    ["none", -30, false, -30],
    ["none", -200, false, -76],
    ["none", 50, false, 0],
    ["none", 50, true, 50],
    ["none", 200, true, 76],
    ["left", 30, false, -46],
    ["left", 300, false, 0],
    ["left", 300, true, 76],
    ["right", -300, true, -76],
  ] as const)("from %s a drag of %i (secondary %s) shifts %i", (revealed, dx, secondary, offset) => {
    expect(dragOffset(revealed, dx, secondary)).toBe(offset);
  });

  it.each([
    [-39, false, "left"],
    [-38, false, "none"],
    [39, false, "none"],
    [39, true, "right"],
    [38, true, "none"],
    [-76, true, "left"],
  ] as const)("released at %i (secondary %s) settles %s", (offset, secondary, side) => {
    expect(settleSide(offset, secondary)).toBe(side);
  });

  it("rests each side one action's width away", () => {
    expect([sideOffset("left"), sideOffset("none"), sideOffset("right")]).toEqual([-76, 0, 76]);
  });
});
