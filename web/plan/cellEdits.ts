// How the plan view turns what was typed into a new plan state. Pure, so the table's rules are tested here.
import { formatPredecessors, parsePlanDate, parsePredecessorText } from "./cells";
import { countWorkdays, isValidIsoDate, makeWorkdayTest } from "./dates";
import { hasDependencyCycle } from "./schedule";
import type { PlanDependency, PlanState, PlanTask, ScheduledTask } from "./types";

export type CellField = "name" | "start" | "end" | "days" | "percent" | "resource" | "notes";

export interface EditResult {
  state: PlanState;
  /** Why the edit was refused; the state is then the input. */
  refused?: string;
}

const leadingInt = (t: string) => {
  const m = /^\s*([+-]?\d+)/.exec(t);
  return m ? Number(m[1]) : 0;
};

function withTask(state: PlanState, id: number, change: Partial<PlanTask>): PlanState {
  return { ...state, tasks: state.tasks.map((t) => (t.id === id ? { ...t, ...change } : t)) };
}

/** A typed date: unreadable text and days that do not exist (31 February) are refused. */
function typedDate(text: string, planStart: string): { date: string | null; refused?: string } {
  const date = parsePlanDate(text, planStart);
  if (date === null) return { date, refused: `"${text.trim()}" is not a date` };
  if (!isValidIsoDate(date)) return { date: null, refused: `${date} is not a day of the calendar` };
  return { date };
}

export function applyCellEdit(
  state: PlanState,
  scheduled: readonly ScheduledTask[],
  planStart: string,
  id: number,
  field: CellField,
  text: string,
): EditResult {
  switch (field) {
    case "name":
      return { state: withTask(state, id, { name: text }) };
    case "resource":
    case "notes":
      return { state: withTask(state, id, { [field]: text.trim() || null }) };
    case "days":
      return { state: withTask(state, id, { days: text.trim() === "" ? null : Math.max(0, leadingInt(text)) }) };
    case "percent":
      return { state: withTask(state, id, { percent: text.trim() === "" ? 0 : Math.min(100, Math.max(0, leadingInt(text))) }) };
    case "start": {
      if (text.trim() === "") return { state: withTask(state, id, { start: null }) };
      const { date, refused } = typedDate(text, planStart);
      return date === null ? { state, refused } : { state: withTask(state, id, { start: date }) };
    }
    case "end": {
      const { date, refused } = typedDate(text, planStart);
      if (date === null) return { state, refused };
      const from = scheduled.find((t) => t.id === id)?.computedStart ?? planStart;
      const test = makeWorkdayTest(state.config.workdays, state.config.holidays);
      return { state: withTask(state, id, { days: Math.max(1, countWorkdays(from, date, test)) }) };
    }
  }
}

export interface PredecessorEdit {
  state: PlanState;
  shown: string;
  /** The cycle message, or null when the edit made no cycle. */
  message: string | null;
}

export function applyPredecessorEdit(state: PlanState, id: number, text: string): PredecessorEdit {
  const ids = state.tasks.map((t) => t.id);
  const known = new Set(ids);
  const list: PlanDependency[] = [];
  for (const d of parsePredecessorText(text)) {
    if (d.on === id || !known.has(d.on)) continue;
    const at = list.findIndex((x) => x.on === d.on);
    if (at >= 0) list[at] = d;
    else list.push(d);
  }
  const depsWith = (l: PlanDependency[]) => {
    const deps = { ...state.config.deps };
    if (l.length > 0) deps[id] = l;
    else delete deps[id];
    return deps;
  };
  const previous = state.config.deps[id] ?? [];
  let kept = list;
  let message: string | null = null;
  if (hasDependencyCycle(ids, depsWith(list))) {
    if (hasDependencyCycle(ids, depsWith(previous))) {
      kept = [];
      message = `Predecessor of #${id} cycles, and so did the previous value, so it was cleared`;
    } else {
      kept = previous;
      message = `Predecessor of #${id} would create a dependency cycle, so it was undone`;
    }
  }
  let next: PlanState = { ...state, config: { ...state.config, deps: depsWith(kept) } };
  if (message === null && kept.length > 0) next = withTask(next, id, { start: null });
  return { state: next, shown: formatPredecessors(kept), message };
}

export function applyDrag(state: PlanState, id: number, change: { start?: string | null; days?: number }): PlanState {
  const patch: Partial<PlanTask> = {};
  if ("start" in change) patch.start = change.start ?? null;
  if (change.days !== undefined) patch.days = change.days;
  return withTask(state, id, patch);
}
