// What the plan's views derive from a schedule: visible rows, the drawn time range, columns, colours.
import { addDays, dayNumber, dayToIso } from "./dates";
import type { PlanConfig, PlanZoom, ScheduledTask } from "./types";

export const ROW_HEIGHT = 32;
export const HEADER_HEIGHT = 46;

export const DAY_WIDTH: Record<PlanZoom, number> = { day: 30, week: 16, month: 5 };

const RANGE: Record<PlanZoom, { lead: number; tail: number; min: number }> = {
  day: { lead: 3, tail: 10, min: 35 },
  week: { lead: 7, tail: 21, min: 90 },
  month: { lead: 14, tail: 62, min: 200 },
};

export interface Timeline {
  startISO: string;
  totalDays: number;
}

// A date typed far off (year 9999) must not make the chart draw millions of days.
const REACH_DAYS = 3660;

/** The days drawn: every scheduled date, the plan start and today, with some room either side. */
export function planTimeline(tasks: readonly ScheduledTask[], planStart: string, today: string, zoom: PlanZoom): Timeline {
  const r = RANGE[zoom];
  const anchor = Number.isFinite(dayNumber(planStart)) ? dayNumber(planStart) : dayNumber(today);
  const near = (d: number) => Number.isFinite(d) && Math.abs(d - anchor) <= REACH_DAYS;
  const firstDays = [planStart, today, ...tasks.map((t) => t.computedStart)].map(dayNumber).filter(near);
  const lastDays = [planStart, today, ...tasks.map((t) => t.computedEnd)].map(dayNumber).filter(near);
  const first = Math.min(anchor, ...firstDays) - r.lead;
  const last = Math.max(anchor, ...lastDays);
  return { startISO: dayToIso(first), totalDays: Math.max(r.min, r.tail + (last - first)) };
}

/** Rows under a collapsed summary row are left out, down to the next row that is not deeper. */
export function visibleRows(tasks: readonly ScheduledTask[], collapsed: readonly number[] | undefined): ScheduledTask[] {
  const closed = new Set(collapsed ?? []);
  const out: ScheduledTask[] = [];
  let hideDeeperThan = -1;
  for (const t of tasks) {
    if (hideDeeperThan >= 0 && t.depth > hideDeeperThan) continue;
    hideDeeperThan = t.isSummary && closed.has(t.id) ? t.depth : -1;
    out.push(t);
  }
  return out;
}

export interface ColumnDef {
  key: string;
  header: string;
  width: number;
  min: number;
}

/** The movable columns in their default order; exports follow the same order. */
export const PLAN_COLUMNS: readonly ColumnDef[] = [
  { key: "task", header: "Task", width: 200, min: 90 },
  { key: "days", header: "Days", width: 48, min: 36 },
  { key: "start", header: "Start", width: 110, min: 90 },
  { key: "end", header: "End", width: 110, min: 90 },
  { key: "percent", header: "%", width: 54, min: 44 },
  { key: "resource", header: "Resource", width: 90, min: 50 },
  { key: "predecessor", header: "Pred.", width: 72, min: 70 },
  { key: "notes", header: "Notes", width: 160, min: 60 },
];
export const ID_COLUMN: ColumnDef = { key: "id", header: "#", width: 56, min: 54 };
const EXTRA_COLUMN = { width: 120, min: 60 };

export const DEFAULT_COLUMN_ORDER = PLAN_COLUMNS.map((c) => c.key);

export function columnDef(key: string, extraLabels: Record<string, string>): ColumnDef {
  if (key === "id") return ID_COLUMN;
  const known = PLAN_COLUMNS.find((c) => c.key === key);
  return known ?? { key, header: extraLabels[key] ?? key, ...EXTRA_COLUMN };
}

export function columnWidth(key: string, widths: Record<string, number>, extraLabels: Record<string, string>): number {
  const def = columnDef(key, extraLabels);
  return Math.max(widths[key] ?? def.width, def.min);
}

/** The full column order: the stored order reduced to known keys, then whatever it lacks. */
export function fullColumnOrder(stored: readonly string[] | undefined, extraKeys: readonly string[]): string[] {
  const allowed = new Set([...DEFAULT_COLUMN_ORDER, ...extraKeys]);
  const out = (stored ?? []).filter((k, i, a) => allowed.has(k) && a.indexOf(k) === i);
  for (const k of DEFAULT_COLUMN_ORDER) if (!out.includes(k)) out.push(k);
  for (const k of extraKeys) if (!out.includes(k)) out.push(k);
  return out;
}

/**
 * Moves a visible column to a drop position among the visible ones. Hidden columns keep their places in
 * the full order; the visible places are filled with the new visible order.
 */
export function moveColumn(order: readonly string[], hidden: ReadonlySet<string>, key: string, drop: number): string[] {
  const visible = order.filter((k) => !hidden.has(k));
  const from = visible.indexOf(key);
  if (from < 0) return [...order];
  const rest = visible.filter((k) => k !== key);
  const at = Math.max(0, Math.min(rest.length, drop > from ? drop - 1 : drop));
  rest.splice(at, 0, key);
  let v = 0;
  return order.map((k) => (hidden.has(k) ? k : rest[v++]));
}

export interface HighlightColour {
  key: string;
  label: string;
  colour: string;
  soft: string;
}

export const HIGHLIGHT_COLOURS: readonly HighlightColour[] = [
  { key: "orange", label: "Orange", colour: "#f97316", soft: "rgba(249, 115, 22, 0.18)" },
  { key: "pink", label: "Pink", colour: "#ec4899", soft: "rgba(236, 72, 153, 0.16)" },
  { key: "purple", label: "Purple", colour: "#8b5cf6", soft: "rgba(139, 92, 246, 0.18)" },
  { key: "blue", label: "Blue", colour: "#3b82f6", soft: "rgba(59, 130, 246, 0.18)" },
  { key: "teal", label: "Teal", colour: "#14b8a6", soft: "rgba(20, 184, 166, 0.18)" },
  { key: "green", label: "Green", colour: "#22c55e", soft: "rgba(34, 197, 94, 0.18)" },
];

/** Scroll offset that puts today 35 % from the chart's left edge. */
export function todayScrollLeft(timeline: Timeline, today: string, dayWidth: number, paneWidth: number): number {
  const x = (dayNumber(today) - dayNumber(timeline.startISO)) * dayWidth;
  return Math.max(0, x - paneWidth * 0.35);
}

export function planStartOr(config: PlanConfig, today: string): string {
  return Number.isFinite(dayNumber(config.start)) ? config.start : today;
}

export { addDays };
