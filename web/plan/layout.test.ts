import { describe, expect, it } from "vitest";
import { applyCellEdit, applyPredecessorEdit } from "./cellEdits";
import { fullColumnOrder, moveColumn, planTimeline, visibleRows } from "./layout";
import { groupByResource } from "./resources";
import { schedulePlan } from "./schedule";
import { defaultPlanConfig, type PlanState, type PlanTask, type ScheduledTask } from "./types";

const row = (id: number, extra: Partial<PlanTask> = {}): PlanTask => ({ id, name: "T" + id, start: null, days: 3, percent: 0, resource: null, notes: null, ...extra });

function state(tasks: PlanTask[], deps: PlanState["config"]["deps"] = {}): PlanState {
  return { tasks, config: { ...defaultPlanConfig(), start: "2026-01-05", deps } };
}

const sched = (s: PlanState): ScheduledTask[] => schedulePlan(s.tasks, s.config, "2026-01-01").tasks;

describe("cell edits", () => {
  const s = state([row(1, { start: "2026-01-06" }), row(2)]);
  it.each<[string, Parameters<typeof applyCellEdit>[4], string, Partial<PlanTask> | string]>([
    ["a name keeps its spaces", "name", "Ann Lee ", { name: "Ann Lee " }],
    ["a resource is trimmed", "resource", " Ann ", { resource: "Ann" }],
    ["an empty note is none", "notes", "  ", { notes: null }],
    ["cleared days are not given", "days", " ", { days: null }],
    ["days read their leading number", "days", "4 days", { days: 4 }],
    ["negative days are a milestone", "days", "-2", { days: 0 }],
    ["percent is clamped", "percent", "150", { percent: 100 }],
    ["a cleared start", "start", "", { start: null }],
    ["a typed start", "start", "9 Jan", { start: "2026-01-09" }],
    ["an impossible start is refused", "start", "2026-02-31", "2026-02-31 is not a day of the calendar"],
    ["an unreadable start is refused", "start", "soon", '"soon" is not a date'],
    ["an end sets the working days", "end", "2026-01-12", { days: 5 }],
    ["an end before the start gives one day", "end", "2026-01-02", { days: 1 }],
    ["an unreadable end is refused", "end", "later", '"later" is not a date'],
  ])("%s", (_n, field, text, expected) => {
    const r = applyCellEdit(s, sched(s), "2026-01-05", 1, field, text);
    if (typeof expected === "string") {
      expect(r.refused).toBe(expected);
      expect(r.state).toBe(s);
    } else expect(r.state.tasks[0]).toMatchObject(expected);
  });
});

describe("predecessor edits", () => {
  it("normalises the text, drops itself and missing rows, and clears the explicit start", () => {
    const s = state([row(1), row(2), row(3, { start: "2026-01-20" })]);
    const r = applyPredecessorEdit(s, 3, "2, x, 3, 9, 1ss, 2+1");
    expect(r.shown).toBe("2FS+1, 1SS");
    expect(r.message).toBeNull();
    expect(r.state.tasks[2].start).toBeNull();
  });
  it("undoes a change that would make a cycle", () => {
    const s = state([row(1), row(2), row(3, { start: "2026-01-20" }), row(4), row(5)], { 5: [{ on: 3, type: "FS", lag: 0 }], 3: [{ on: 1, type: "FS", lag: 0 }] });
    const r = applyPredecessorEdit(s, 3, "5");
    expect([r.shown, r.message, r.state.tasks[2].start]).toEqual(["1", "Predecessor of #3 would create a dependency cycle, so it was undone", "2026-01-20"]);
  });
  it("clears a change when the old value cycled too", () => {
    const s = state([row(1), row(2)], { 1: [{ on: 2, type: "FS", lag: 0 }], 2: [{ on: 1, type: "FS", lag: 0 }] });
    const r = applyPredecessorEdit(s, 2, "1ss");
    expect([r.shown, r.message, r.state.config.deps[2]]).toEqual(["", "Predecessor of #2 cycles, and so did the previous value, so it was cleared", undefined]);
  });
});

describe("layout", () => {
  it("hides rows under a collapsed summary down to the next shallower row", () => {
    const s = state([row(1), row(2), row(3), row(4)]);
    s.config.tree = { 1: [2], 2: [3] };
    expect(visibleRows(sched(s), [1]).map((t) => t.id)).toEqual([1, 4]);
    expect(visibleRows(sched(s), [2]).map((t) => t.id)).toEqual([1, 2, 4]);
  });

  it("draws from a week before the first date to at least 90 days in week zoom", () => {
    const t = planTimeline(sched(state([row(1)])), "2026-01-05", "2026-01-01", "week");
    expect(t).toEqual({ startISO: "2025-12-25", totalDays: 90 });
  });

  it("keeps a date typed far off from stretching the chart over millennia", () => {
    const t = planTimeline(sched(state([row(1, { start: "9999-01-01" }), row(2)])), "2026-01-05", "2026-01-01", "day");
    expect(t).toEqual({ startISO: "2025-12-29", totalDays: 35 });
  });

  it("completes the stored column order and keeps hidden columns in place when moving", () => {
    const order = fullColumnOrder(["notes", "bogus", "task"], ["x_Cost"]);
    expect(order).toEqual(["notes", "task", "days", "start", "end", "percent", "resource", "predecessor", "x_Cost"]);
    expect(moveColumn(["task", "days", "start", "end"], new Set(["days"]), "end", 0)).toEqual(["end", "days", "task", "start"]);
  });
});

describe("resource view", () => {
  it("groups by person, hatches overlaps and puts the unassigned last", () => {
    const s = state([row(1, { resource: "Bob, Ann" }), row(2, { resource: "Ann" }), row(3, { days: 0, resource: "Ann" }), row(4), row(5), row(6, { start: "2026-02-02" })]);
    s.config.deps = { 2: [{ on: 1, type: "FS", lag: -1 }] };
    s.config.tree = { 5: [6] };
    s.tasks[4].name = "Phase 1";
    const g = groupByResource(sched(s), s.config);
    expect(g.labels.map((l) => (l.kind === "group" ? `[${l.name} ${l.days}d ${l.count}${l.conflict ? " !" : ""}]` : l.name + (l.parent ? "<" + l.parent : "")))).toEqual([
      "[Ann 6d 3 !]", "T1", "T3", "T2", "[Bob 3d 1]", "T1", "[(Unassigned) 6d 2]", "T4", "T6<Phase 1",
    ]);
    expect(g.conflicts).toEqual([
      { row: 1, s: "2026-01-07", e: "2026-01-07" },
      { row: 3, s: "2026-01-07", e: "2026-01-07" },
    ]);
    expect(g.rows.map((r) => r.id)).toEqual([-1, -2, -3, -4, -5, -6, -7, -8, -9]);
  });
});
