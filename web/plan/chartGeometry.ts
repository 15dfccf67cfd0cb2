// Shapes of the Gantt chart that need no drawing: the axis, bar ends and dependency link paths.
import { addDays, dayNumber, daysBetween, finishFromDuration, MONTH_NAMES, type WorkdayTest } from "./dates";
import type { PlanDependency, PlanZoom, ScheduledTask } from "./types";

export interface MonthSegment {
  x: number;
  width: number;
  label: string;
}

export interface DayMark {
  x: number;
  label: string;
}

export interface Axis {
  months: MonthSegment[];
  ticks: DayMark[];
  weekends: number[];
  holidays: number[];
}

export function buildAxis(
  startISO: string,
  totalDays: number,
  dayWidth: number,
  zoom: PlanZoom,
  isWorkday: WorkdayTest,
  holidays: ReadonlySet<string>,
): Axis {
  const axis: Axis = { months: [], ticks: [], weekends: [], holidays: [] };
  const first = dayNumber(startISO);
  let month = "";
  for (let d = 0; d < totalDays; d++) {
    const iso = addDays(startISO, d);
    const x = d * dayWidth;
    const ym = iso.slice(0, 7);
    if (ym !== month) {
      const open = axis.months[axis.months.length - 1];
      if (open) open.width = x - open.x;
      axis.months.push({ x, width: 0, label: MONTH_NAMES[Number(iso.slice(5, 7)) - 1] + " " + iso.slice(0, 4) });
      month = ym;
    }
    const weekday = (((first + d + 4) % 7) + 7) % 7;
    if (zoom === "day" || (zoom === "week" && (weekday === 1 || d === 0))) {
      axis.ticks.push({ x, label: String(Number(iso.slice(8, 10))) });
    }
    if (zoom !== "month") {
      if (holidays.has(iso)) axis.holidays.push(x);
      else if (!isWorkday(iso)) axis.weekends.push(x);
    }
  }
  const open = axis.months[axis.months.length - 1];
  if (open) open.width = totalDays * dayWidth - open.x;
  return axis;
}

/** The last day a bar covers: the same rule the scheduler uses for a task's end. */
export function barEnd(start: string, days: number, isWorkday: WorkdayTest): string {
  return finishFromDuration(start, Math.max(1, days), isWorkday);
}

/** Where a row's shape starts and ends across the chart. */
export interface RowSpan {
  left: number;
  right: number;
}

/**
 * The spans of rows on one axis, each worked out once per scheduled row: a schedule hands unchanged rows
 * over as the same objects, so after an edit only the rows it moved are measured again, and only when drawn.
 */
export function rowSpans(startISO: string, dayWidth: number, isWorkday: WorkdayTest): (t: ScheduledTask) => RowSpan {
  const known = new WeakMap<ScheduledTask, RowSpan>();
  return (t) => {
    let span = known.get(t);
    if (!span) {
      span = spanOf(t.computedStart, t, startISO, dayWidth, isWorkday);
      known.set(t, span);
    }
    return span;
  };
}

/** The span of a row drawn from `start` lasting `days` (a dragged bar) or as scheduled. */
export function spanOf(
  start: string,
  t: Pick<ScheduledTask, "computedEnd" | "days" | "isMilestone" | "isSummary">,
  startISO: string,
  dayWidth: number,
  isWorkday: WorkdayTest,
  days: number = t.days ?? 1,
): RowSpan {
  const x = (date: string) => daysBetween(startISO, date) * dayWidth;
  const left = x(start);
  if (t.isMilestone) return { left: left + dayWidth / 2 - 7, right: left + dayWidth / 2 + 7 };
  const end = t.isSummary ? t.computedEnd : barEnd(start, days, isWorkday);
  return { left, right: Math.max(left + dayWidth, x(end) + dayWidth) };
}

/** A dependency between two drawn rows, by position. */
export interface RowLink {
  from: number;
  to: number;
  dep: PlanDependency;
  toId: number;
}

/**
 * Every link between rows of the list, in the order of the rows they lead to. `previous` is given back when
 * the rows and dependencies are as they were, which is so after an edit of a cell.
 */
export function rowLinks(
  ids: readonly number[],
  deps: Record<number, readonly PlanDependency[]>,
  previous?: { ids: readonly number[]; deps: Record<number, readonly PlanDependency[]>; links: RowLink[] },
): { ids: readonly number[]; deps: Record<number, readonly PlanDependency[]>; links: RowLink[] } {
  if (previous && previous.deps === deps && previous.ids.length === ids.length && previous.ids.every((id, i) => id === ids[i])) {
    return previous;
  }
  const rowOf = new Map<number, number>();
  ids.forEach((id, i) => rowOf.set(id, i));
  const links: RowLink[] = [];
  ids.forEach((id, to) => {
    for (const dep of deps[id] ?? []) {
      const from = rowOf.get(dep.on);
      if (from !== undefined) links.push({ from, to, dep, toId: id });
    }
  });
  return { ids, deps, links };
}

/** The links that cross the rows first..last-1, ends outside them included. */
export const linksInWindow = (links: readonly RowLink[], first: number, last: number): RowLink[] =>
  links.filter((l) => Math.max(l.from, l.to) >= first && Math.min(l.from, l.to) < last);

type Point = [number, number];

/**
 * A link from (a, o) on the predecessor to (c, d) on the successor. `toLeft` is true when the link enters
 * the successor's left end. Corners are rounded with radius up to 5 px.
 */
export function linkPath(a: number, o: number, c: number, d: number, toLeft: boolean): string {
  const f = d > o ? d - 16 : d + 16;
  let pts: Point[];
  if ((toLeft && c >= a) || (!toLeft && c <= a)) pts = [[a, o], [a, d], [c, d]];
  else if (toLeft) pts = [[a, o], [a + 9, o], [a + 9, f], [c - 9, f], [c - 9, d], [c, d]];
  else pts = [[a, o], [a - 9, o], [a - 9, f], [c + 9, f], [c + 9, d], [c, d]];
  pts = pts.filter((p, i) => i === 0 || p[0] !== pts[i - 1][0] || p[1] !== pts[i - 1][1]);
  const fmt = (p: Point) => `${round(p[0])},${round(p[1])}`;
  if (pts.length < 3) return `M${fmt(pts[0])} L${fmt(pts[pts.length - 1])}`;
  let path = `M${fmt(pts[0])}`;
  for (let i = 1; i < pts.length - 1; i++) {
    const [p, q, n] = [pts[i - 1], pts[i], pts[i + 1]];
    const r = Math.min(5, dist(p, q) / 2, dist(q, n) / 2);
    path += ` L${fmt(toward(q, p, r))} Q${fmt(q)} ${fmt(toward(q, n, r))}`;
  }
  return path + ` L${fmt(pts[pts.length - 1])}`;
}

const round = (n: number) => Math.round(n * 100) / 100;
const dist = (p: Point, q: Point) => Math.hypot(q[0] - p[0], q[1] - p[1]);

function toward(from: Point, to: Point, r: number): Point {
  const len = dist(from, to) || 1;
  return [from[0] + ((to[0] - from[0]) * r) / len, from[1] + ((to[1] - from[1]) * r) / len];
}
