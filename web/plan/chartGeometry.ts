// Shapes of the Gantt chart that need no drawing: the axis, bar ends and dependency link paths.
import { addDays, dayNumber, finishFromDuration, MONTH_NAMES, type WorkdayTest } from "./dates";
import type { PlanZoom } from "./types";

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
