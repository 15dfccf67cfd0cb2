// Who is busy when: scheduled rows grouped by the people named in their Resource cells.
import { dayNumber, dayToIso } from "./dates";
import { idKeys, type PlanConfig, type ScheduledTask } from "./types";

export const UNASSIGNED = "(Unassigned)";

export type ResourceLabel =
  | { kind: "group"; id: number; name: string; days: number; count: number; conflict: boolean }
  | { kind: "task"; id: number; name: string; milestone: boolean; parent?: string };

export interface ConflictRange {
  row: number;
  s: string;
  e: string;
}

export interface ResourceRows {
  rows: ScheduledTask[];
  labels: ResourceLabel[];
  conflicts: ConflictRange[];
}

export function resourceNames(resource: string | null): string[] {
  return (resource ?? "")
    .split(",")
    .map((s) => s.trim())
    .filter((s) => s !== "");
}

export function groupByResource(tasks: readonly ScheduledTask[], config: Pick<PlanConfig, "tree">): ResourceRows {
  const names = new Map(tasks.map((t) => [t.id, t.name]));
  const parentName = new Map<number, string>();
  for (const p of idKeys(config.tree)) {
    const name = names.get(p);
    if (!name) continue;
    for (const c of config.tree[p]) parentName.set(c, name);
  }
  const groups = new Map<string, ScheduledTask[]>();
  for (const t of tasks) {
    if (t.isSummary) continue;
    const people = resourceNames(t.resource);
    for (const who of people.length > 0 ? people : [UNASSIGNED]) {
      if (!groups.has(who)) groups.set(who, []);
      const list = groups.get(who)!;
      // A row meets a group again only when its cell names the person twice, and then right away.
      if (list[list.length - 1] !== t) list.push(t);
    }
  }
  const order = [...groups.keys()].sort((a, b) =>
    a === UNASSIGNED ? 1 : b === UNASSIGNED ? -1 : a.localeCompare(b),
  );
  const out: ResourceRows = { rows: [], labels: [], conflicts: [] };
  let nextId = -1;
  for (const who of order) {
    const members = groups
      .get(who)!
      .map((t, i) => ({ t, i }))
      .sort((a, b) => dayNumber(a.t.computedStart) - dayNumber(b.t.computedStart) || a.i - b.i)
      .map((x) => x.t);
    const groupRow = out.rows.length;
    const start = members.reduce((a, t) => Math.min(a, dayNumber(t.computedStart)), Infinity);
    const end = members.reduce((a, t) => Math.max(a, dayNumber(t.computedEnd)), -Infinity);
    const label: ResourceLabel = {
      kind: "group",
      id: nextId,
      name: who,
      days: members.filter((t) => !t.isMilestone).reduce((a, t) => a + t.rollDays, 0),
      count: members.length,
      conflict: false,
    };
    out.labels.push(label);
    out.rows.push({
      id: nextId--,
      name: who,
      start: null,
      days: null,
      percent: 0,
      resource: null,
      notes: null,
      computedStart: dayToIso(start),
      computedEnd: dayToIso(end),
      rollPercent: 0,
      rollDays: 0,
      status: "notStarted",
      isSummary: true,
      isMilestone: false,
      depth: 0,
    });
    const busy = sharedDays(members);
    label.conflict = busy.length > 0;
    members.forEach((t, i) => {
      out.labels.push({ kind: "task", id: nextId, name: t.name, milestone: t.isMilestone, parent: parentName.get(t.id) });
      out.rows.push({ ...t, id: nextId--, depth: 1 });
      if (t.isMilestone) return;
      for (const [s, e] of clip(busy, dayNumber(t.computedStart), dayNumber(t.computedEnd))) {
        out.conflicts.push({ row: groupRow + 1 + i, s: dayToIso(s), e: dayToIso(e) });
      }
    });
  }
  return out;
}

/** First and last day of each run of days on which two or more of the rows (milestones aside) fall. */
function sharedDays(rows: readonly ScheduledTask[]): [number, number][] {
  const steps: [number, number][] = [];
  for (const t of rows) {
    if (t.isMilestone) continue;
    steps.push([dayNumber(t.computedStart), 1], [dayNumber(t.computedEnd) + 1, -1]);
  }
  steps.sort((a, b) => a[0] - b[0]);
  const runs: [number, number][] = [];
  let count = 0;
  let from = 0;
  for (let k = 0; k < steps.length; ) {
    const day = steps[k][0];
    const was = count;
    for (; k < steps.length && steps[k][0] === day; k++) count += steps[k][1];
    if (was < 2 && count >= 2) from = day;
    else if (was >= 2 && count < 2) runs.push([from, day - 1]);
  }
  return runs;
}

/** The parts of sorted, separate runs that fall within s..e: the days a row shares with another. */
function clip(runs: readonly [number, number][], s: number, e: number): [number, number][] {
  let lo = 0;
  let hi = runs.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (runs[mid][1] < s) lo = mid + 1;
    else hi = mid;
  }
  const out: [number, number][] = [];
  for (let k = lo; k < runs.length && runs[k][0] <= e; k++) out.push([Math.max(s, runs[k][0]), Math.min(e, runs[k][1])]);
  return out;
}
