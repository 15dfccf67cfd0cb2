// The data a standalone plan page carries (`__PLAN__`): display rows, columns and view flags, all plain JSON.
import { fullColumnOrder } from "../layout";
import { groupByResource, type ConflictRange, type ResourceLabel } from "../resources";
import type { PlanZoom, ScheduledTask } from "../types";
import { exportColumns, rowTexts, type PlanExportMode, type ScheduledPlan } from "./planData";

export interface DisplayRow {
  id: number;
  name: string;
  depth: number;
  isSummary: boolean;
  isMilestone: boolean;
  status: string;
  percent: number;
  dispPercent: number;
  dispDays: string;
  startDisp: string;
  endDisp: string;
  cs: string;
  ce: string;
  resource: string;
  notes: string;
  predText: string;
  deps: { on: number; type: string }[];
  extra: Record<string, string>;
}

export interface PlanPageData {
  baseName: string;
  today: string;
  mode: PlanExportMode;
  dateFormat: string;
  configStart: string;
  workdays: number[];
  holidays: string[];
  zoom: PlanZoom;
  showLinks: boolean;
  showPct: boolean;
  showRes: boolean;
  collapsed: number[];
  cols: Record<string, number>;
  colOrder: string[];
  extraLabels: Record<string, string>;
  taskW: number;
  tasks: DisplayRow[];
  labels: ResourceLabel[];
  conflictRanges: ConflictRange[];
  colors: Record<number, string>;
}

const DEFAULT_WIDTHS: Record<string, number> = {
  id: 30,
  task: 200,
  start: 96,
  end: 96,
  days: 48,
  percent: 54,
  predecessor: 112,
  resource: 90,
  notes: 160,
};
const EXTRA_WIDTH = 120;

function displayRow(plan: ScheduledPlan, t: ScheduledTask, withDeps: boolean): DisplayRow {
  const texts = rowTexts(plan, t);
  return {
    id: t.id,
    name: t.name,
    depth: t.depth,
    isSummary: t.isSummary,
    isMilestone: t.isMilestone,
    status: t.status,
    percent: t.percent,
    dispPercent: t.isSummary ? t.rollPercent : t.percent,
    dispDays: t.isSummary ? String(t.rollDays) : t.days === null ? "" : String(t.days),
    startDisp: texts.startDisp,
    endDisp: texts.endDisp,
    cs: t.computedStart,
    ce: t.computedEnd,
    resource: t.resource ?? "",
    notes: t.notes ?? "",
    predText: withDeps ? texts.predText : "",
    deps: withDeps ? (plan.doc.config.deps[t.id] ?? []).map((d) => ({ on: d.on, type: d.type })) : [],
    extra: t.extra ?? {},
  };
}

export function planPageData(
  plan: ScheduledPlan,
  baseName: string,
  options: { mode?: PlanExportMode; columns?: readonly string[] | null; zoom?: PlanZoom | null },
): PlanPageData {
  const mode = options.mode ?? "tasks";
  const { config } = plan.doc;
  const view = config.view;
  const extraKeys = Object.keys(plan.extraLabels);
  const cols: Record<string, number> = { ...DEFAULT_WIDTHS };
  for (const k of extraKeys) cols[k] = EXTRA_WIDTH;
  // Only widths of columns the page can show, and only numbers: the map goes into inline styles.
  const known = new Set(["id", ...fullColumnOrder(undefined, extraKeys)]);
  for (const [k, w] of Object.entries(view.cols ?? {})) if (known.has(k) && Number.isFinite(w) && w > 0) cols[k] = w;
  const base = {
    baseName,
    today: plan.today,
    mode,
    dateFormat: config.dateFormat,
    configStart: config.start,
    workdays: config.workdays,
    holidays: config.holidays,
    zoom: options.zoom ?? view.zoom,
    showLinks: view.links !== false,
    showPct: view.pct !== false,
    showRes: view.res === true,
    collapsed: view.collapsed ?? [],
    cols,
    colOrder: exportColumns(plan, options.columns),
    extraLabels: plan.extraLabels,
    taskW: view.taskW || 480,
    colors: view.colors ?? {},
  };
  if (mode !== "resources") {
    return { ...base, tasks: plan.tasks.map((t) => displayRow(plan, t, true)), labels: [], conflictRanges: [] };
  }
  const grouped = groupByResource(plan.tasks, config);
  const tasks = grouped.rows.map((t, i) => {
    const row = displayRow(plan, t, false);
    if (grouped.labels[i].kind !== "group") return row;
    return { ...row, dispDays: "", startDisp: "", endDisp: "", resource: "", notes: "", percent: 0, dispPercent: 0, extra: {} };
  });
  return { ...base, tasks, labels: grouped.labels, conflictRanges: grouped.conflicts };
}
