import { describe, expect, it } from "vitest";
import { barEnd, buildAxis, linkPath, linksInWindow, rowLinks, rowSpans, spanOf } from "./chartGeometry";
import { makeWorkdayTest } from "./dates";
import { schedulePlan } from "./schedule";
import { defaultPlanConfig, type PlanTask } from "./types";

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

describe("rows measured for the chart", () => {
  const plan = (days: number): PlanTask[] =>
    Array.from({ length: 6 }, (_, i) => ({ id: i + 1, name: "T" + (i + 1), start: null, days: i === 2 ? days : 2, percent: 0, resource: null, notes: null }));
  const config = { ...defaultPlanConfig(), start: "2026-01-05", deps: { 3: [{ on: 2, type: "FS" as const, lag: 0 }], 4: [{ on: 3, type: "FS" as const, lag: 0 }] } };

  it("after an edit of one row, measures again only the rows it moved and keeps the others' spans", () => {
    const inputs = plan(2);
    const before = schedulePlan(inputs, config, "2026-01-01");
    const tasks = inputs.map((t, i) => (i === 2 ? { ...t, days: 5 } : t));
    const after = schedulePlan(tasks, config, "2026-01-01", before);
    const spans = rowSpans("2026-01-05", 10, monFri);
    const was = before.tasks.map(spans);
    const now = after.tasks.map(spans);
    // Row 3 changed and row 4 waits on it; the rest are the very objects measured before.
    expect(now.map((s, i) => s === was[i])).toEqual([true, true, false, false, true, true]);
    expect(now[2]).toEqual({ left: 20, right: 90 });
  });

  it("measures a dragged bar as it would be drawn", () => {
    const t = { computedEnd: "2026-01-06", days: 2, isMilestone: false, isSummary: false };
    expect(spanOf("2026-01-07", t, "2026-01-05", 10, monFri)).toEqual({ left: 20, right: 40 });
    expect(spanOf("2026-01-07", t, "2026-01-05", 10, monFri, 3)).toEqual({ left: 20, right: 50 });
  });

  it("keeps which rows links join while the rows and dependencies stay, and finds those crossing a window", () => {
    const deps = { 2: [{ on: 1, type: "FS" as const, lag: 0 }], 9: [{ on: 2, type: "SS" as const, lag: 0 }], 5: [{ on: 4, type: "FS" as const, lag: 0 }] };
    const ids = [1, 2, 3, 4, 5, 6, 7, 8, 9];
    const joined = rowLinks(ids, deps);
    expect(rowLinks([...ids], deps, joined)).toBe(joined);
    expect(rowLinks([...ids].reverse(), deps, joined)).not.toBe(joined);
    // Rows 5..6 show: the link from row 2 to row 9 passes through them, the others end outside.
    expect(linksInWindow(joined.links, 5, 7).map((l) => [l.from, l.to])).toEqual([[1, 8]]);
    expect(linksInWindow(joined.links, 3, 5).map((l) => [l.from, l.to])).toEqual([[3, 4], [1, 8]]);
  });
});
