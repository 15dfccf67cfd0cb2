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
      if (!list.includes(t)) list.push(t);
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
    const start = Math.min(...members.map((t) => dayNumber(t.computedStart)));
    const end = Math.max(...members.map((t) => dayNumber(t.computedEnd)));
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
    members.forEach((t, i) => {
      out.labels.push({ kind: "task", id: nextId, name: t.name, milestone: t.isMilestone, parent: parentName.get(t.id) });
      out.rows.push({ ...t, id: nextId--, depth: 1 });
      for (let j = 0; j < i; j++) {
        const o = members[j];
        if (t.isMilestone || o.isMilestone) continue;
        const s = Math.max(dayNumber(t.computedStart), dayNumber(o.computedStart));
        const e = Math.min(dayNumber(t.computedEnd), dayNumber(o.computedEnd));
        if (s > e) continue;
        label.conflict = true;
        out.conflicts.push({ row: groupRow + 1 + j, s: dayToIso(s), e: dayToIso(e) });
        out.conflicts.push({ row: groupRow + 1 + i, s: dayToIso(s), e: dayToIso(e) });
      }
    });
  }
  return out;
}
