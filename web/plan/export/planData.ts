// What both plan exports read from a note: the scheduled plan, the columns to write and the time span.
import { formatPlanDate, formatPredecessors } from "../cells";
import { dayNumber } from "../dates";
import { parsePlanDocument } from "../document";
import { DEFAULT_COLUMN_ORDER, fullColumnOrder, planStartOr } from "../layout";
import { schedulePlan } from "../schedule";
import type { PlanZoom, ReadablePlan, ScheduledTask } from "../types";

export type PlanExportMode = "tasks" | "resources";

export interface ScheduledPlan {
  doc: ReadablePlan;
  tasks: ScheduledTask[];
  /** Header of each shown extra column, by key. */
  extraLabels: Record<string, string>;
  today: string;
}

export function readScheduledPlan(text: string, today: string): ScheduledPlan | null {
  const doc = parsePlanDocument(text);
  if (!doc.ok) return null;
  const { tasks } = schedulePlan(doc.tasks, doc.config, today);
  const extraLabels = Object.fromEntries(doc.extraColumns.filter((c) => c.shown).map((c) => [c.key, c.name]));
  return { doc, tasks, extraLabels, today };
}

/**
 * The columns an export writes after "#": the note's stored order (or the table's default order) reduced to
 * known and shown extra keys and completed with what it lacks, then cut down to the chosen ones. Keys that
 * reach the output are only ever these, so a key typed into the note cannot smuggle text into markup.
 */
export function exportColumns(plan: ScheduledPlan, chosen?: readonly string[] | null): string[] {
  const stored = plan.doc.config.view.colOrder;
  const order = fullColumnOrder(stored && stored.length > 0 ? stored : DEFAULT_COLUMN_ORDER, Object.keys(plan.extraLabels));
  if (!chosen) return order;
  const keep = new Set(["task", ...chosen]);
  return order.filter((k) => keep.has(k));
}

/** The days the plan covers: plan start, every scheduled date and today, as day numbers. */
export function planSpan(plan: ScheduledPlan): { first: number; last: number } {
  const start = dayNumber(planStartOr(plan.doc.config, plan.today));
  const today = dayNumber(plan.today);
  const firsts = [start, today, ...plan.tasks.map((t) => dayNumber(t.computedStart))].filter(Number.isFinite);
  const lasts = [start, today, ...plan.tasks.map((t) => dayNumber(t.computedEnd))].filter(Number.isFinite);
  return { first: Math.min(...firsts), last: Math.max(...lasts) };
}

/** Cell texts of a row as the table shows them. */
export function rowTexts(plan: ScheduledPlan, t: ScheduledTask) {
  const fmt = plan.doc.config.dateFormat;
  return {
    startDisp: formatPlanDate(t.computedStart, fmt),
    endDisp: formatPlanDate(t.computedEnd, fmt),
    predText: formatPredecessors(plan.doc.config.deps[t.id] ?? []),
  };
}

export function isZoom(z: unknown): z is PlanZoom {
  return z === "day" || z === "week" || z === "month";
}

/** "Plan", "-resources" in resources mode, and the extension. */
export function exportFileName(baseName: string, mode: PlanExportMode, ext: string): string {
  return (baseName || "Plan") + (mode === "resources" ? "-resources" : "") + "." + ext;
}
