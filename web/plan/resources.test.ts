import { describe, expect, it } from "vitest";
import { dayNumber, dayToIso } from "./dates";
import { groupByResource, type ConflictRange } from "./resources";
import type { ScheduledTask } from "./types";

/** A scheduled row of one person from `s` to `e` (day offsets from 2026-01-05); a milestone when `e` is null. */
function task(id: number, s: number, e: number | null, resource = "Ann"): ScheduledTask {
  const day0 = dayNumber("2026-01-05");
  return {
    id, name: "T" + id, start: null, days: e === null ? 0 : e - s + 1, percent: 0, resource, notes: null,
    computedStart: dayToIso(day0 + s), computedEnd: dayToIso(day0 + (e ?? s)), rollPercent: 0, rollDays: e === null ? 0 : e - s + 1,
    status: "notStarted", isSummary: false, isMilestone: e === null, depth: 0,
  };
}

/** The hatched days of each row, one by one, as every pair of overlapping rows gives them. */
function pairwise(rows: ScheduledTask[]): Map<number, Set<number>> {
  const out = new Map<number, Set<number>>();
  rows.forEach((t, i) =>
    rows.forEach((o, j) => {
      if (i === j || t.isMilestone || o.isMilestone) return;
      const s = Math.max(dayNumber(t.computedStart), dayNumber(o.computedStart));
      const e = Math.min(dayNumber(t.computedEnd), dayNumber(o.computedEnd));
      for (let d = s; d <= e; d++) {
        if (!out.has(i + 1)) out.set(i + 1, new Set());
        out.get(i + 1)!.add(d);
      }
    }),
  );
  return out;
}

function hatched(conflicts: ConflictRange[]): Map<number, Set<number>> {
  const out = new Map<number, Set<number>>();
  for (const c of conflicts) {
    if (!out.has(c.row)) out.set(c.row, new Set());
    for (let d = dayNumber(c.s); d <= dayNumber(c.e); d++) out.get(c.row)!.add(d);
  }
  return out;
}

describe("overlaps of one person's rows", () => {
  it.each<[string, ScheduledTask[], ConflictRange[]]>([
    ["two rows sharing one day", [task(1, 0, 2), task(2, 2, 4)], [{ row: 1, s: "2026-01-07", e: "2026-01-07" }, { row: 2, s: "2026-01-07", e: "2026-01-07" }]],
    ["rows that only touch", [task(1, 0, 2), task(2, 3, 4)], []],
    ["a milestone inside a bar", [task(1, 0, 4), task(2, 2, null)], []],
    ["a long row over two short ones apart", [task(1, 0, 9), task(2, 1, 2), task(3, 6, 6)], [
      { row: 1, s: "2026-01-06", e: "2026-01-07" },
      { row: 1, s: "2026-01-11", e: "2026-01-11" },
      { row: 2, s: "2026-01-06", e: "2026-01-07" },
      { row: 3, s: "2026-01-11", e: "2026-01-11" },
    ]],
    ["a chain of overlaps is one stretch on the long row", [task(1, 0, 9), task(2, 1, 3), task(3, 3, 5)], [
      { row: 1, s: "2026-01-06", e: "2026-01-10" },
      { row: 2, s: "2026-01-06", e: "2026-01-08" },
      { row: 3, s: "2026-01-08", e: "2026-01-10" },
    ]],
  ])("%s", (_name, rows, conflicts) => {
    const g = groupByResource(rows, { tree: {} });
    expect(g.conflicts).toEqual(conflicts);
    expect((g.labels[0] as { conflict: boolean }).conflict).toBe(conflicts.length > 0);
  });

  it("hatches the same days as every pair of overlapping rows would", () => {
    let seed = 7;
    const next = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    for (let round = 0; round < 20; round++) {
      const rows = Array.from({ length: 12 }, (_, i) => {
        const s = next(40);
        return task(i + 1, s, next(6) === 0 ? null : s + next(8));
      });
      const g = groupByResource(rows, { tree: {} });
      const order = g.rows.slice(1).map((r) => rows.find((t) => t.name === r.name)!);
      expect(hatched(g.conflicts)).toEqual(pairwise(order));
    }
  });

  it("groups 5,000 overlapping rows of one person", () => {
    const rows = Array.from({ length: 5000 }, (_, i) => task(i + 1, i % 30, 60 + (i % 30)));
    const g = groupByResource(rows, { tree: {} });
    expect(g.rows).toHaveLength(5001);
    expect(g.conflicts).toHaveLength(5000);
    expect(g.conflicts[0]).toEqual({ row: 1, s: "2026-01-05", e: "2026-03-06" });
  });
});
