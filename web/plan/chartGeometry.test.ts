import { describe, expect, it } from "vitest";
import { barEnd, buildAxis, linkPath } from "./chartGeometry";
import { makeWorkdayTest } from "./dates";

const monFri = makeWorkdayTest([1, 2, 3, 4, 5], ["2026-01-10"]);

describe("chart axis", () => {
  it("in week zoom labels the first day and then Mondays, and classes weekends and holidays", () => {
    const a = buildAxis("2026-01-07", 14, 16, "week", monFri, new Set(["2026-01-10"]));
    expect(a.ticks.map((t) => t.label)).toEqual(["7", "12", "19"]);
    expect(a.holidays).toEqual([3 * 16]);
    expect(a.weekends).toEqual([4 * 16, 10 * 16, 11 * 16]);
  });
  it("in month zoom has no ticks and no weekend columns; months span their days", () => {
    const a = buildAxis("2026-01-30", 5, 5, "month", monFri, new Set());
    expect([a.ticks, a.weekends]).toEqual([[], []]);
    expect(a.months).toEqual([{ x: 0, width: 10, label: "Jan 2026" }, { x: 10, width: 15, label: "Feb 2026" }]);
  });
});

describe("chart shapes", () => {
  it("ends a bar where the scheduler ends the task", () => {
    expect(barEnd("2026-01-08", 3, monFri)).toBe("2026-01-12");
    expect(barEnd("2026-01-08", 0, monFri)).toBe("2026-01-08");
  });
  it.each<[string, [number, number, number, number, boolean], string]>([
    ["a later successor is an elbow", [100, 16, 140, 48, true], "M100,16 L100,43 Q100,48 105,48 L140,48"],
    ["an earlier successor goes round through the row gap", [100, 16, 60, 48, true],
      "M100,16 L104.5,16 Q109,16 109,20.5 L109,27 Q109,32 104,32 L56,32 Q51,32 51,37 L51,43.5 Q51,48 55.5,48 L60,48"],
    ["a straight link when on the same line", [100, 16, 140, 16, true], "M100,16 L140,16"],
  ])("%s", (_n, [a, o, c, d, left], path) => expect(linkPath(a, o, c, d, left)).toBe(path));
});
