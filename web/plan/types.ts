// The records every plan module shares. Dates are "YYYY-MM-DD" texts; durations and lags count working days.

export type DependencyType = "FS" | "SS" | "FF" | "SF";

export interface PlanDependency {
  on: number;
  type: DependencyType;
  lag: number;
}

export interface PlanTask {
  id: number;
  name: string;
  start: string | null;
  days: number | null;
  percent: number;
  resource: string | null;
  notes: string | null;
  extra?: Record<string, string>;
}

export type PlanZoom = "day" | "week" | "month";

export interface PlanViewSettings {
  zoom: PlanZoom;
  critical: boolean;
  cols?: Record<string, number>;
  colOrder?: string[];
  hidden?: string[];
  taskW?: number;
  links?: boolean;
  pct?: boolean;
  res?: boolean;
  collapsed?: number[];
  colors?: Record<number, string>;
}

export type PlanDateFormat = "iso" | "dmy";

export interface PlanConfig {
  version: number;
  start: string;
  workdays: number[];
  holidays: string[];
  tree: Record<number, number[]>;
  deps: Record<number, PlanDependency[]>;
  view: PlanViewSettings;
  dateFormat: PlanDateFormat;
}

export type TaskStatus = "milestone" | "done" | "overdue" | "lateStart" | "notStarted" | "inProgress";

export interface ScheduledTask extends PlanTask {
  computedStart: string;
  computedEnd: string;
  rollPercent: number;
  rollDays: number;
  status: TaskStatus;
  isSummary: boolean;
  isMilestone: boolean;
  depth: number;
}

export interface PlanState {
  tasks: PlanTask[];
  config: PlanConfig;
}

export interface TaskNotes {
  description: string;
  output: string;
  acceptance: string;
  risk: string;
}

export type NotesMap = Record<number, TaskNotes>;

export interface ExtraColumn {
  key: string;
  name: string;
  shown: boolean;
}

export type Range = [number, number];

export type PlanDocument =
  | { ok: false; error: string }
  | {
      ok: true;
      tasks: PlanTask[];
      config: PlanConfig;
      details: NotesMap;
      tableRange: Range | null;
      blockRange: Range;
      notesRange: Range | null;
      extraColumns: ExtraColumn[];
      warnings: string[];
    };

export type ReadablePlan = Extract<PlanDocument, { ok: true }>;

export const PLAN_FORMAT_VERSION = 1;

export function defaultPlanConfig(): PlanConfig {
  return {
    version: PLAN_FORMAT_VERSION,
    start: "",
    workdays: [1, 2, 3, 4, 5],
    holidays: [],
    tree: {},
    deps: {},
    view: { zoom: "week", critical: false },
    dateFormat: "iso",
  };
}

/** Id-keyed maps are always visited in ascending numeric order of their keys. */
export function idKeys(map: Record<number, unknown>): number[] {
  return Object.keys(map)
    .map(Number)
    .filter((n) => Number.isFinite(n))
    .sort((a, b) => a - b);
}

export function emptyNotes(): TaskNotes {
  return { description: "", output: "", acceptance: "", risk: "" };
}

export function notesAreEmpty(n: TaskNotes | undefined): boolean {
  return !n || [n.description, n.output, n.acceptance, n.risk].every((t) => !t || t.trim() === "");
}
