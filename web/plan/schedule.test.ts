import { describe, expect, it } from "vitest";
import { addWorkdays, countWorkdays, dayNumber, dayToIso, firstWorkdayFrom, isValidIsoDate, makeWorkdayTest, weekdayOf } from "./dates";
import { dependencyOrder, schedulePlan, taskStatus } from "./schedule";
import { defaultPlanConfig, type PlanConfig, type PlanDependency, type PlanTask } from "./types";

const monFri = makeWorkdayTest([1, 2, 3, 4, 5], []);

function task(id: number, days: number | null = 3, extra: Partial<PlanTask> = {}): PlanTask {
  return { id, name: "T" + id, start: null, days, percent: 0, resource: null, notes: null, ...extra };
}

function config(extra: Partial<PlanConfig> = {}): PlanConfig {
  return { ...defaultPlanConfig(), start: "2026-01-05", ...extra };
}

const dep = (on: number, type: PlanDependency["type"] = "FS", lag = 0): PlanDependency => ({ on, type, lag });

function dates(tasks: PlanTask[], cfg: PlanConfig, today = "2026-01-01") {
  const s = schedulePlan(tasks, cfg, today);
  return Object.fromEntries(s.tasks.map((t) => [t.id, [t.computedStart, t.computedEnd]]));
}

describe("calendar arithmetic", () => {
  it.each<[string, string, number | null]>([
    ["epoch", "1970-01-01", 0],
    ["month 13 carries into the next year", "2025-13-01", dayNumber("2026-01-01")],
    ["day 32 of January is 1 February", "2026-01-32", dayNumber("2026-02-01")],
    ["two-digit years stay literal", "0099-01-01", dayNumber("0099-01-01")],
    ["text that is no date", "soon", null],
    ["an empty text", "", null],
  ])("%s", (_n, text, expected) => {
    const d = dayNumber(text);
    if (expected === null) expect(Number.isNaN(d)).toBe(true);
    else expect(d).toBe(expected);
  });

  it("turns unreadable day numbers into no date instead of throwing", () => {
    expect(dayToIso(NaN)).toBe("");
    expect(dayToIso(1e12)).toBe("");
    expect(dayToIso(dayNumber("0099-03-04"))).toBe("0099-03-04");
  });

  it.each<[string, boolean]>([
    ["2026-02-28", true],
    ["2028-02-29", true],
    ["2026-02-31", false],
    ["2026-13-01", false],
    ["2026-1-5", false],
  ])("%s is a real day: %s", (text, ok) => expect(isValidIsoDate(text)).toBe(ok));

  it.each<[string, number, string]>([
    ["one working day after a Friday is the Monday", 1, "2026-01-12"],
    ["zero returns the date itself", 0, "2026-01-09"],
    ["minus one from a Friday is the Thursday", -1, "2026-01-08"],
  ])("%s", (_n, n, expected) => expect(addWorkdays("2026-01-09", n, monFri)).toBe(expected));

  it("adding zero keeps a Saturday", () => expect(addWorkdays("2026-01-10", 0, monFri)).toBe("2026-01-10"));
  it("counts both ends and nothing when the end is first", () => {
    expect(countWorkdays("2026-01-05", "2026-01-11", monFri)).toBe(5);
    expect(countWorkdays("2026-01-11", "2026-01-05", monFri)).toBe(0);
  });
  it("a holiday in another form is no day off", () => {
    const t = makeWorkdayTest([1, 2, 3, 4, 5], ["2026-1-6", "2026-01-07"]);
    expect([t("2026-01-06"), t("2026-01-07")]).toEqual([true, false]);
    expect(countWorkdays("2026-01-05", "2026-01-09", t)).toBe(4);
  });
  it("with no working weekday the search gives up after its bound", () => {
    const none = makeWorkdayTest([], []);
    expect(firstWorkdayFrom("2026-01-05", none)).toBe(dayToIso(dayNumber("2026-01-05") + 3660));
    expect(addWorkdays("2026-01-05", 1, none)).toBe(dayToIso(dayNumber("2026-01-05") + 36600));
  });
  it("weekday numbers start at Sunday", () => expect(weekdayOf("2026-01-04")).toBe(0));
});

describe("scheduling", () => {
  it.each<[string, PlanTask[], PlanConfig, Record<number, [string, string]>]>([
    ["a 3-day task and its FS successor", [task(1), task(2)], config({ deps: { 2: [dep(1)] } }),
      { 1: ["2026-01-05", "2026-01-07"], 2: ["2026-01-08", "2026-01-12"] }],
    ["FS with lag 2", [task(1), task(2)], config({ deps: { 2: [dep(1, "FS", 2)] } }),
      { 1: ["2026-01-05", "2026-01-07"], 2: ["2026-01-12", "2026-01-14"] }],
    ["FS with lag -1 starts on the predecessor's last day", [task(1), task(2, 1)], config({ deps: { 2: [dep(1, "FS", -1)] } }),
      { 1: ["2026-01-05", "2026-01-07"], 2: ["2026-01-07", "2026-01-07"] }],
    ["SS starts together", [task(1), task(2)], config({ deps: { 2: [dep(1, "SS")] } }),
      { 1: ["2026-01-05", "2026-01-07"], 2: ["2026-01-05", "2026-01-07"] }],
    ["SS with lag 1", [task(1), task(2)], config({ deps: { 2: [dep(1, "SS", 1)] } }),
      { 1: ["2026-01-05", "2026-01-07"], 2: ["2026-01-06", "2026-01-08"] }],
    ["FF ends together", [task(1, 5), task(2)], config({ deps: { 2: [dep(1, "FF")] } }),
      { 1: ["2026-01-05", "2026-01-09"], 2: ["2026-01-07", "2026-01-09"] }],
    ["FF with lag 1 across a weekend", [task(1, 5), task(2)], config({ deps: { 2: [dep(1, "FF", 1)] } }),
      { 1: ["2026-01-05", "2026-01-09"], 2: ["2026-01-08", "2026-01-12"] }],
    ["SF ends on the predecessor's start", [task(1, 1, { start: "2026-01-14" }), task(2)], config({ deps: { 2: [dep(1, "SF")] } }),
      { 1: ["2026-01-14", "2026-01-14"], 2: ["2026-01-12", "2026-01-14"] }],
    ["the latest candidate wins", [task(1, 1), task(2, 5), task(3, 1)], config({ deps: { 3: [dep(1), dep(2)] } }),
      { 1: ["2026-01-05", "2026-01-05"], 2: ["2026-01-05", "2026-01-09"], 3: ["2026-01-12", "2026-01-12"] }],
    ["a Saturday project start moves to Monday", [task(1, 1)], config({ start: "2026-01-10" }),
      { 1: ["2026-01-12", "2026-01-12"] }],
    ["an explicit Saturday start stays", [task(1, 1, { start: "2026-01-10" })], config(),
      { 1: ["2026-01-10", "2026-01-10"] }],
    ["an explicit start beats predecessors", [task(1), task(2, 1, { start: "2026-01-05" })], config({ deps: { 2: [dep(1)] } }),
      { 1: ["2026-01-05", "2026-01-07"], 2: ["2026-01-05", "2026-01-05"] }],
    ["holidays are skipped", [task(1)], config({ holidays: ["2026-01-06"] }),
      { 1: ["2026-01-05", "2026-01-08"] }],
    ["a 7-day week works weekends", [task(1, 7)], config({ workdays: [0, 1, 2, 3, 4, 5, 6] }),
      { 1: ["2026-01-05", "2026-01-11"] }],
    ["no days given runs one day", [task(1, null)], config(), { 1: ["2026-01-05", "2026-01-05"] }],
    ["a summary spans its children", [task(1), task(2, 2), task(3, 4)], config({ tree: { 1: [2, 3] }, deps: { 3: [dep(2)] } }),
      { 1: ["2026-01-05", "2026-01-12"], 2: ["2026-01-05", "2026-01-06"], 3: ["2026-01-07", "2026-01-12"] }],
    ["a dependency on an ancestor is ignored", [task(1), task(2, 1), task(3, 1)], config({ tree: { 1: [2] }, deps: { 2: [dep(1)], 1: [dep(2)] } }),
      { 1: ["2026-01-05", "2026-01-05"], 2: ["2026-01-05", "2026-01-05"], 3: ["2026-01-05", "2026-01-05"] }],
    ["a successor of a summary waits for its children", [task(1), task(2, 2), task(3, 1)], config({ tree: { 1: [2] }, deps: { 3: [dep(1)] } }),
      { 1: ["2026-01-05", "2026-01-06"], 2: ["2026-01-05", "2026-01-06"], 3: ["2026-01-07", "2026-01-07"] }],
    ["a start that is no date falls back to today", [task(1, 1)], config({ start: "next week" }),
      { 1: ["2026-01-01", "2026-01-01"] }],
    ["a task start that is no date is placed by its predecessors", [task(1, 1), task(2, 1, { start: "2026-xx-01" })], config({ deps: { 2: [dep(1)] } }),
      { 1: ["2026-01-05", "2026-01-05"], 2: ["2026-01-06", "2026-01-06"] }],
  ])("%s", (_n, tasks, cfg, expected) => {
    expect(dates(tasks, cfg)).toEqual(expected);
  });

  it("marks milestones whatever their percent", () => {
    const [m] = schedulePlan([task(1, 0, { percent: 100 })], config(), "2026-01-01").tasks;
    expect([m.computedStart, m.computedEnd, m.rollDays, m.status, m.isMilestone]).toEqual(["2026-01-05", "2026-01-05", 0, "milestone", true]);
  });

  it("skips a second row with the same id", () => {
    const s = schedulePlan([task(4), task(4, 1)], config(), "2026-01-01");
    expect(s.tasks).toHaveLength(1);
    expect(s.warnings).toEqual(["Skipped a row with a duplicate id: #4"]);
  });

  it("reports a cycle with the rows that hang off it and still schedules them", () => {
    const s = schedulePlan([task(1), task(2), task(3), task(5)], config({ deps: { 2: [dep(3)], 3: [dep(2)], 5: [dep(3)] } }), "2026-01-01");
    expect(s.warnings).toEqual(["Circular dependency found (the looping edge was dropped): #2, #3, #5"]);
    const by = Object.fromEntries(s.tasks.map((t) => [t.id, t.computedStart]));
    expect(by).toEqual({ 1: "2026-01-05", 2: "2026-01-05", 3: "2026-01-08", 5: "2026-01-13" });
  });

  it.each<[string, PlanTask[], Record<number, number[]>, number, number]>([
    ["weights by working days", [task(1), task(2, 2, { percent: 100 }), task(3, 6)], { 1: [2, 3] }, 25, 6],
    ["all milestones take the plain mean", [task(1), task(2, 0, { percent: 50 }), task(3, 0, { percent: 0 })], { 1: [2, 3] }, 25, 1],
    ["children that do not exist", [task(1)], { 1: [8, 9] }, 0, 0],
  ])("summary progress: %s", (_n, tasks, tree, percent, rollDays) => {
    const s = schedulePlan(tasks, config({ tree }), "2026-01-01");
    expect([s.tasks[0].isSummary, s.tasks[0].rollPercent, s.tasks[0].rollDays]).toEqual([true, percent, rollDays]);
    if (tree[1].includes(8)) expect([s.tasks[0].computedStart, s.tasks[0].computedEnd]).toEqual(["2026-01-05", "2026-01-05"]);
  });

  it("counts depth through parents, missing ones included", () => {
    const s = schedulePlan([task(1), task(2), task(3)], config({ tree: { 1: [2], 2: [3], 9: [1] } }), "2026-01-01");
    expect(s.tasks.map((t) => t.depth)).toEqual([1, 2, 3]);
  });

  it("never fails with no working day at all", () => {
    const s = schedulePlan([task(1), task(2)], config({ workdays: [], deps: { 2: [dep(1)] } }), "2026-01-01");
    expect(s.tasks).toHaveLength(2);
  });
});

describe("status", () => {
  it.each<[string, number, string, string, string]>([
    ["ended yesterday at half", 50, "2026-03-01", "2026-03-09", "overdue"],
    ["started yesterday untouched", 0, "2026-03-09", "2026-03-12", "lateStart"],
    ["starts today", 0, "2026-03-10", "2026-03-12", "notStarted"],
    ["done regardless of dates", 100, "2026-01-01", "2026-01-02", "done"],
    ["under way", 30, "2026-03-09", "2026-03-12", "inProgress"],
  ])("%s", (_n, pct, start, end, status) => expect(taskStatus(pct, start, end, "2026-03-10", false)).toBe(status));
});

describe("dependency order", () => {
  it("keeps the given order among free rows and ignores self and outside edges", () => {
    expect(dependencyOrder([3, 1, 2], { 3: [{ on: 2 }], 1: [{ on: 1 }, { on: 9 }] })).toEqual({ order: [1, 2, 3], cycle: [] });
  });
});

describe("scheduling again after an edit", () => {
  // Phase 1 holds 2..4 chained finish-to-start, phase 5 holds 6..7; 7 waits on 4 with a lag; 8 waits on
  // phase 5 start-to-start; 9 and 10 loop; 11 has an unreadable start.
  const base = [task(1), task(2), task(3, 2), task(4, 1, { percent: 40 }), task(5), task(6, 4), task(7, 2), task(8, 1), task(9), task(10), task(11, 2, { start: "soon" })];
  const cfg = config({
    tree: { 1: [2, 3, 4], 5: [6, 7] },
    deps: { 3: [dep(2)], 4: [dep(3)], 7: [dep(4, "FS", 2)], 8: [dep(5, "SS")], 9: [dep(10)], 10: [dep(9)] },
  });
  const edit = (id: number, change: Partial<PlanTask>) => base.map((t) => (t.id === id ? { ...t, ...change } : t));
  it.each<[string, PlanTask[], PlanConfig?, string?]>([
    ["a name", edit(3, { name: "Renamed" })],
    ["a duration along a chain into another phase", edit(2, { days: 6 })],
    ["a duration that leaves the dates as they were", edit(6, { days: 4, resource: "Ann" })],
    ["a percent that rolls up", edit(3, { percent: 90 })],
    ["a row made a milestone", edit(7, { days: 0 })],
    ["an explicit start", edit(6, { start: "2026-02-02" })],
    ["an unreadable start mended", edit(11, { start: "2026-01-20" })],
    ["a row in a loop", edit(9, { days: 5 })],
    ["a changed dependency", base, { ...cfg, deps: { ...cfg.deps, 8: [dep(4)] } }],
    ["a row added", [...base, task(12)]],
    ["another day", edit(3, { days: 1 }), cfg, "2026-03-01"],
  ])("%s gives the schedule worked out from scratch", (_n, tasks, next = cfg, today = "2026-01-01") => {
    const before = schedulePlan(base, cfg, "2026-01-01");
    const again = schedulePlan(tasks, next, today, before);
    expect(again).toEqual(schedulePlan(tasks, next, today));
    // And once more from the incremental one, as the view chains them.
    const third = edit(4, { days: 3 });
    expect(schedulePlan(third, cfg, "2026-01-01", again)).toEqual(schedulePlan(third, cfg, "2026-01-01"));
  });

  it("takes over the rows an edit does not reach", () => {
    const before = schedulePlan(base, cfg, "2026-01-01");
    const again = schedulePlan(edit(6, { name: "Renamed" }), cfg, "2026-01-01", before);
    const same = again.tasks.filter((t, i) => t === before.tasks[i]).map((t) => t.id);
    expect(same).toEqual([1, 2, 3, 4, 5, 7, 8, 9, 10, 11]);
  });
});
