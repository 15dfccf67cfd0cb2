// Turns the plan's rows into dated rows. Pure: the same inputs always give the same schedule.
import {
  addWorkdays,
  countWorkdays,
  dayNumber,
  finishFromDuration,
  firstWorkdayFrom,
  makeWorkdayTest,
  todayIso,
  type WorkdayTest,
} from "./dates";
import { idKeys, type PlanConfig, type PlanDependency, type PlanTask, type ScheduledTask, type TaskStatus } from "./types";

export function taskStatus(percent: number, start: string, end: string, today: string, isMilestone: boolean): TaskStatus {
  if (isMilestone) return "milestone";
  if (percent >= 100) return "done";
  if (dayNumber(end) < dayNumber(today)) return "overdue";
  if (percent <= 0) return dayNumber(start) < dayNumber(today) ? "lateStart" : "notStarted";
  return "inProgress";
}

export interface DependencyOrder {
  order: number[];
  cycle: number[];
}

/** Kahn's method with a first-in first-out queue; ids left over are cycles and whatever hangs off them. */
export function dependencyOrder(ids: readonly number[], edges: Record<number, readonly { on: number }[]>): DependencyOrder {
  const known = new Set(ids);
  const incoming = new Map<number, number>();
  const successors = new Map<number, number[]>();
  for (const id of ids) incoming.set(id, 0);
  for (const id of ids) {
    for (const e of edges[id] ?? []) {
      if (e.on === id || !known.has(e.on)) continue;
      let list = successors.get(e.on);
      if (!list) successors.set(e.on, (list = []));
      list.push(id);
      incoming.set(id, (incoming.get(id) ?? 0) + 1);
    }
  }
  const queue = ids.filter((id) => incoming.get(id) === 0);
  const placed = new Set<number>();
  const order: number[] = [];
  for (let head = 0; head < queue.length; head++) {
    const id = queue[head];
    if (placed.has(id)) continue;
    placed.add(id);
    order.push(id);
    for (const s of successors.get(id) ?? []) {
      const left = (incoming.get(s) ?? 0) - 1;
      incoming.set(s, left);
      if (left === 0) queue.push(s);
    }
  }
  const cycle = ids.filter((id) => !placed.has(id));
  return { order: order.concat(cycle), cycle };
}

export function hasDependencyCycle(ids: readonly number[], deps: Record<number, readonly PlanDependency[]>): boolean {
  return dependencyOrder(ids, deps).cycle.length > 0;
}

export interface Schedule {
  tasks: ScheduledTask[];
  warnings: string[];
  /** The first working day from the plan's start: where undated rows begin. */
  projectStart: string;
}

const ANCESTOR_STEPS = 1000;
const DEPTH_STEPS = 100;

/** The start the scheduler works from: the block's start (today when empty or not a date) moved to a working day. */
export function projectStartOf(config: PlanConfig, today: string, isWorkday: WorkdayTest): string {
  const base = config.start && Number.isFinite(dayNumber(config.start)) ? config.start : today;
  return firstWorkdayFrom(base, isWorkday);
}

/** What a schedule was worked out from, kept so that the next one can redo only the rows that changed. */
interface Basis {
  tasks: readonly PlanTask[];
  shape: string;
  today: string;
  order: number[];
  cycle: number[];
  edges: Record<number, { on: number }[]>;
  done: Map<number, ScheduledTask>;
}
const bases = new WeakMap<Schedule, Basis>();

/** Everything about a plan that decides which rows wait on which, and the calendar they are placed on. */
const shapes = new WeakMap<PlanConfig, string>();
function shapeOf(config: PlanConfig): string {
  let shape = shapes.get(config);
  if (shape === undefined) {
    shape = JSON.stringify([config.start, config.workdays, config.holidays, config.tree, config.deps]);
    shapes.set(config, shape);
  }
  return shape;
}

const sameTask = (a: PlanTask, b: PlanTask) =>
  a === b ||
  (a.id === b.id && a.name === b.name && a.start === b.start && a.days === b.days && a.percent === b.percent &&
    a.resource === b.resource && a.notes === b.notes && JSON.stringify(a.extra) === JSON.stringify(b.extra));

/**
 * With `previous` (the schedule of the same plan before an edit), rows are placed again only when they
 * changed or wait on a row whose dates, percent or kind changed; everything else is taken over. That needs
 * the same rows in the same order, the same tree, dependencies and calendar, and the same today; otherwise
 * the whole plan is placed. Either way the result is the same.
 */
export function schedulePlan(
  tasks: readonly PlanTask[],
  config: PlanConfig,
  today: string = todayIso(),
  previous?: Schedule,
): Schedule {
  const warnings: string[] = [];
  const isWorkday = makeWorkdayTest(config.workdays, config.holidays);

  const byId = new Map<number, PlanTask>();
  const rows: PlanTask[] = [];
  for (const t of tasks) {
    if (byId.has(t.id)) {
      warnings.push("Skipped a row with a duplicate id: #" + t.id);
      continue;
    }
    byId.set(t.id, t);
    rows.push(t);
  }

  const parentOf = new Map<number, number>();
  const parents = new Set<number>();
  for (const p of idKeys(config.tree)) {
    const kids = config.tree[p] ?? [];
    if (kids.length > 0) parents.add(p);
    for (const c of kids) parentOf.set(c, p);
  }

  if (config.start && !Number.isFinite(dayNumber(config.start))) {
    warnings.push(`The plan's start "${config.start}" is not a date, so today is used`);
  }
  const projectStart = projectStartOf(config, today, isWorkday);

  const isAncestor = (a: number, of: number): boolean => {
    let cur = parentOf.get(of);
    for (let i = 0; i < ANCESTOR_STEPS && cur !== undefined; i++) {
      if (cur === a) return true;
      cur = parentOf.get(cur);
    }
    return false;
  };
  const countingDeps = (id: number): PlanDependency[] =>
    (config.deps[id] ?? []).filter(
      (d) => d.on !== id && byId.has(d.on) && !isAncestor(d.on, id) && !isAncestor(id, d.on),
    );

  const shape = shapeOf(config);
  const before = previous ? bases.get(previous) : undefined;
  const reuse =
    before !== undefined &&
    before.today === today &&
    before.shape === shape &&
    before.tasks.length === tasks.length &&
    before.tasks.every((t, i) => t.id === tasks[i].id);

  let order: number[];
  let edges: Record<number, { on: number }[]>;
  let cycle: number[];
  if (reuse) {
    ({ order, edges, cycle } = before);
  } else {
    edges = {};
    for (const t of rows) {
      const list: { on: number }[] = countingDeps(t.id).map((d) => ({ on: d.on }));
      if (parents.has(t.id)) for (const c of config.tree[t.id] ?? []) if (byId.has(c)) list.push({ on: c });
      edges[t.id] = list;
    }
    ({ order, cycle } = dependencyOrder(rows.map((t) => t.id), edges));
  }
  if (cycle.length > 0) {
    warnings.push(
      "Circular dependency found (the looping edge was dropped): " + cycle.map((id) => "#" + id).join(", "),
    );
  }

  const place = (id: number, done: Map<number, ScheduledTask>): ScheduledTask => {
    const t = byId.get(id)!;
    if (parents.has(id)) return scheduleSummary(t, config.tree[id] ?? [], done, projectStart, today, isWorkday);
    const milestone = t.days !== null && t.days <= 0;
    const duration = milestone ? 0 : t.days ?? 1;
    let start: string;
    if (t.start !== null && Number.isFinite(dayNumber(t.start))) {
      start = t.start;
    } else {
      start = dependentStart(countingDeps(id), done, duration, isWorkday) ?? projectStart;
    }
    const end = finishFromDuration(start, duration, isWorkday);
    return {
      ...t,
      computedStart: start,
      computedEnd: end,
      rollPercent: t.percent,
      rollDays: milestone ? 0 : Math.max(1, countWorkdays(start, end, isWorkday)),
      status: taskStatus(t.percent, start, end, today, milestone),
      isSummary: false,
      isMilestone: milestone,
      depth: 0,
    };
  };

  // Rows handed in as the very objects of the schedule before are unchanged: only the others are compared
  // field by field.
  const handedAgain = new Set<PlanTask>(reuse ? before.tasks : []);
  const done = new Map<number, ScheduledTask>();
  const badStarts: number[] = [];
  // Rows whose dates, percent or kind came out different: the rows waiting on them are placed again.
  const moved = new Set<number>();
  for (const id of order) {
    const t = byId.get(id)!;
    if (!parents.has(id) && t.start !== null && !Number.isFinite(dayNumber(t.start))) badStarts.push(id);
    const old = reuse ? before.done.get(id) : undefined;
    if (old && (handedAgain.has(t) || sameTask(old, t)) && !edges[id].some((e) => moved.has(e.on))) {
      done.set(id, old);
      continue;
    }
    const row = place(id, done);
    if (
      !old ||
      old.computedStart !== row.computedStart ||
      old.computedEnd !== row.computedEnd ||
      old.rollPercent !== row.rollPercent ||
      old.isMilestone !== row.isMilestone
    ) {
      moved.add(id);
    }
    done.set(id, row);
  }
  for (const id of badStarts) {
    warnings.push(`Start "${byId.get(id)!.start}" of #${id} is not a date, so it is placed by its predecessors`);
  }

  const depthOf = (id: number): number => {
    let depth = 0;
    let cur = parentOf.get(id);
    while (cur !== undefined && depth < DEPTH_STEPS) {
      depth++;
      cur = parentOf.get(cur);
    }
    return depth;
  };
  const placed = new Map<number, ScheduledTask>();
  const out = rows.map((t) => {
    const row = done.get(t.id)!;
    // A row taken over already carries its depth, which only the tree decides.
    const final = reuse && row === before.done.get(t.id) ? row : { ...row, depth: depthOf(t.id) };
    placed.set(t.id, final);
    return final;
  });
  const schedule: Schedule = { tasks: out, warnings, projectStart };
  bases.set(schedule, { tasks, shape, today, order, cycle, edges, done: placed });
  return schedule;
}

function dependentStart(
  deps: PlanDependency[],
  done: Map<number, ScheduledTask>,
  duration: number,
  isWorkday: WorkdayTest,
): string | null {
  const back = (d: string) => (duration > 1 ? addWorkdays(d, -(duration - 1), isWorkday) : d);
  let best: string | null = null;
  for (const dep of deps) {
    const p = done.get(dep.on);
    if (!p) continue; // not placed yet: the edge that closes a cycle
    let candidate: string;
    switch (dep.type) {
      case "SS":
        candidate = addWorkdays(p.computedStart, dep.lag, isWorkday);
        break;
      case "FF":
        candidate = back(addWorkdays(p.computedEnd, dep.lag, isWorkday));
        break;
      case "SF":
        candidate = back(addWorkdays(p.computedStart, dep.lag, isWorkday));
        break;
      default:
        candidate = addWorkdays(p.computedEnd, 1 + dep.lag, isWorkday);
    }
    if (best === null || dayNumber(candidate) > dayNumber(best)) best = candidate;
  }
  return best;
}

function scheduleSummary(
  t: PlanTask,
  childIds: readonly number[],
  done: Map<number, ScheduledTask>,
  projectStart: string,
  today: string,
  isWorkday: WorkdayTest,
): ScheduledTask {
  const kids = childIds.map((c) => done.get(c)).filter((k): k is ScheduledTask => k !== undefined);
  let start = projectStart;
  let end = projectStart;
  if (kids.length > 0) {
    start = kids.reduce((a, k) => (dayNumber(k.computedStart) < dayNumber(a) ? k.computedStart : a), kids[0].computedStart);
    end = kids.reduce((a, k) => (dayNumber(k.computedEnd) > dayNumber(a) ? k.computedEnd : a), kids[0].computedEnd);
  }
  let progress = 0;
  if (kids.length > 0) {
    let weight = 0;
    let sum = 0;
    for (const k of kids) {
      const w = k.isMilestone ? 0 : Math.max(1, countWorkdays(k.computedStart, k.computedEnd, isWorkday));
      weight += w;
      sum += w * k.rollPercent;
    }
    progress = weight > 0 ? sum / weight : Math.round(kids.reduce((a, k) => a + k.rollPercent, 0) / kids.length);
  }
  return {
    ...t,
    computedStart: start,
    computedEnd: end,
    rollPercent: Math.round(progress),
    rollDays: kids.length > 0 ? Math.max(1, countWorkdays(start, end, isWorkday)) : 0,
    status: taskStatus(progress, start, end, today, false),
    isSummary: true,
    isMilestone: false,
    depth: 0,
  };
}
