// Structural edits of a plan. Each takes a state and returns a new one; inputs are never changed.
import { idKeys, type NotesMap, type PlanConfig, type PlanDependency, type PlanState, type PlanTask } from "./types";

type Tree = Record<number, number[]>;

export function parentOf(tree: Tree, id: number): number | null {
  for (const p of idKeys(tree)) if (tree[p]?.includes(id)) return p;
  return null;
}

export function descendantsOf(tree: Tree, id: number): Set<number> {
  const out = new Set<number>();
  const stack = [...(tree[id] ?? [])];
  while (stack.length > 0) {
    const c = stack.pop()!;
    if (out.has(c) || c === id) continue;
    out.add(c);
    stack.push(...(tree[c] ?? []));
  }
  return out;
}

export function taskDepths(tasks: readonly PlanTask[], tree: Tree): Map<number, number> {
  // One pass over the tree instead of a search per step keeps large plans quick.
  const parent = new Map<number, number>();
  for (const p of idKeys(tree)) for (const c of tree[p] ?? []) if (!parent.has(c)) parent.set(c, p);
  const out = new Map<number, number>();
  for (const t of tasks) {
    let depth = 0;
    let cur = parent.get(t.id);
    while (cur !== undefined && depth < 100) {
      depth++;
      cur = parent.get(cur);
    }
    out.set(t.id, depth);
  }
  return out;
}

export function treeFromDepths(tasks: readonly PlanTask[], depths: Map<number, number>): Tree {
  const tree: Tree = {};
  const stack: { id: number; depth: number }[] = [];
  for (const t of tasks) {
    const depth = depths.get(t.id) ?? 0;
    while (stack.length > 0 && stack[stack.length - 1].depth >= depth) stack.pop();
    if (stack.length > 0) (tree[stack[stack.length - 1].id] ??= []).push(t.id);
    stack.push({ id: t.id, depth });
  }
  return tree;
}

export function nextTaskId(tasks: readonly PlanTask[]): number {
  return tasks.reduce((m, t) => Math.max(m, t.id), 0) + 1;
}

function newRow(id: number, name: string): PlanTask {
  return { id, name, start: null, days: 1, percent: 0, resource: null, notes: null };
}

function copyTree(tree: Tree): Tree {
  const out: Tree = {};
  for (const k of idKeys(tree)) out[k] = [...tree[k]];
  return out;
}

function withTree(state: PlanState, tree: Tree): PlanConfig {
  return { ...state.config, tree };
}

function insertAt<T>(list: readonly T[], index: number, item: T): T[] {
  return [...list.slice(0, index), item, ...list.slice(index)];
}

/** The index just past a row's whole subtree in table order. */
function afterSubtree(state: PlanState, index: number): number {
  const inside = descendantsOf(state.config.tree, state.tasks[index].id);
  let i = index + 1;
  while (i < state.tasks.length && inside.has(state.tasks[i].id)) i++;
  return i;
}

/**
 * A new row below the given one (the last when null), at its level. It goes after the row's subtree:
 * placed between a parent and its children it would read, after a round trip, as the parent of them.
 */
export function addTaskAfter(state: PlanState, id: number | null): PlanState {
  const row = newRow(nextTaskId(state.tasks), "New task");
  const index = id === null ? state.tasks.length - 1 : state.tasks.findIndex((t) => t.id === id);
  if (index < 0 || state.tasks.length === 0) {
    return { tasks: id === null ? [...state.tasks, row] : [row, ...state.tasks], config: state.config };
  }
  const tasks = insertAt(state.tasks, afterSubtree(state, index), row);
  const anchor = state.tasks[index].id;
  const parent = parentOf(state.config.tree, anchor);
  if (parent === null) return { tasks, config: state.config };
  const tree = copyTree(state.config.tree);
  tree[parent] = insertAt(tree[parent], tree[parent].indexOf(anchor) + 1, row.id);
  return { tasks, config: withTree(state, tree) };
}

export function addTaskBefore(state: PlanState, id: number): PlanState {
  const index = state.tasks.findIndex((t) => t.id === id);
  if (index < 0) return state;
  const row = newRow(nextTaskId(state.tasks), "New task");
  const tasks = insertAt(state.tasks, index, row);
  const parent = parentOf(state.config.tree, id);
  if (parent === null) return { tasks, config: state.config };
  const tree = copyTree(state.config.tree);
  tree[parent] = insertAt(tree[parent], tree[parent].indexOf(id), row.id);
  return { tasks, config: withTree(state, tree) };
}

export function addSubtask(state: PlanState, parentId: number): PlanState {
  const row = newRow(nextTaskId(state.tasks), "New subtask");
  const index = state.tasks.findIndex((t) => t.id === parentId);
  const tasks = insertAt(state.tasks, index + 1, row);
  const tree = copyTree(state.config.tree);
  tree[parentId] = [row.id, ...(tree[parentId] ?? [])];
  return { tasks, config: withTree(state, tree) };
}

function shiftDepth(state: PlanState, id: number, by: 1 | -1): PlanState {
  const depths = taskDepths(state.tasks, state.config.tree);
  for (const d of [id, ...descendantsOf(state.config.tree, id)]) {
    if (depths.has(d)) depths.set(d, Math.max(0, depths.get(d)! + by));
  }
  return { tasks: state.tasks, config: withTree(state, treeFromDepths(state.tasks, depths)) };
}

export function indentTask(state: PlanState, id: number): PlanState {
  const index = state.tasks.findIndex((t) => t.id === id);
  if (index <= 0) return state;
  const depths = taskDepths(state.tasks, state.config.tree);
  if (depths.get(state.tasks[index - 1].id)! < depths.get(id)!) return state;
  return shiftDepth(state, id, 1);
}

export function outdentTask(state: PlanState, id: number): PlanState {
  if (!state.tasks.some((t) => t.id === id)) return state;
  if ((taskDepths(state.tasks, state.config.tree).get(id) ?? 0) === 0) return state;
  return shiftDepth(state, id, -1);
}

export interface ClipboardRow {
  name: string;
  start: string | null;
  days: number | null;
  percent: number;
  resource: string | null;
  notes: string | null;
  extra?: Record<string, string>;
  depth: number;
}

export function copyRows(state: PlanState, ids: readonly number[]): ClipboardRow[] {
  const set = new Set<number>();
  for (const id of ids) {
    if (!state.tasks.some((t) => t.id === id)) continue;
    set.add(id);
    for (const d of descendantsOf(state.config.tree, id)) set.add(d);
  }
  const depths = taskDepths(state.tasks, state.config.tree);
  const rows = state.tasks.filter((t) => set.has(t.id));
  const base = Math.min(...rows.map((t) => depths.get(t.id)!));
  return rows.map((t) => {
    const row: ClipboardRow = {
      name: t.name,
      start: t.start,
      days: t.days,
      percent: t.percent,
      resource: t.resource,
      notes: t.notes,
      depth: depths.get(t.id)! - base,
    };
    if (t.extra) row.extra = { ...t.extra };
    return row;
  });
}

export function pasteRows(
  state: PlanState,
  id: number | null,
  rows: readonly ClipboardRow[],
): { state: PlanState; insertAt: number } {
  if (rows.length === 0) return { state, insertAt: -1 };
  const depths = taskDepths(state.tasks, state.config.tree);
  const anchorIndex = id === null ? state.tasks.length - 1 : state.tasks.findIndex((t) => t.id === id);
  const base = id === null || anchorIndex < 0 ? 0 : depths.get(state.tasks[anchorIndex].id)!;
  let at = anchorIndex + 1;
  while (at < state.tasks.length && anchorIndex >= 0 && depths.get(state.tasks[at].id)! > base) at++;
  const first = nextTaskId(state.tasks);
  const pasted = rows.map((r, i) => {
    const t: PlanTask = {
      id: first + i,
      name: r.name,
      start: r.start,
      days: r.days,
      percent: r.percent,
      resource: r.resource,
      notes: r.notes,
    };
    if (r.extra) t.extra = { ...r.extra };
    depths.set(t.id, base + r.depth);
    return t;
  });
  const tasks = [...state.tasks.slice(0, at), ...pasted, ...state.tasks.slice(at)];
  return { state: { tasks, config: withTree(state, treeFromDepths(tasks, depths)) }, insertAt: at };
}

export function deleteTask(state: PlanState, id: number): PlanState {
  if (!state.tasks.some((t) => t.id === id)) return state;
  const tree = copyTree(state.config.tree);
  const children = tree[id] ?? [];
  delete tree[id];
  const parent = parentOf(tree, id);
  if (parent !== null) {
    const list = tree[parent];
    const at = list.indexOf(id);
    tree[parent] = [...list.slice(0, at), ...children, ...list.slice(at + 1)];
    if (tree[parent].length === 0) delete tree[parent];
  }
  const deps: Record<number, PlanDependency[]> = {};
  for (const k of idKeys(state.config.deps)) {
    if (k === id) continue;
    const list = state.config.deps[k].filter((d) => d.on !== id);
    if (list.length > 0) deps[k] = list;
  }
  return { tasks: state.tasks.filter((t) => t.id !== id), config: { ...state.config, tree, deps } };
}

/** Ids become 1, 2, 3 … in table order; everything keyed by id follows its row. */
export function renumberTasks(state: PlanState, notes: NotesMap): { state: PlanState; notes: NotesMap } {
  const map = new Map<number, number>();
  state.tasks.forEach((t, i) => {
    if (!map.has(t.id)) map.set(t.id, i + 1);
  });
  const tasks = state.tasks.map((t, i) => ({ ...t, id: i + 1 }));
  const c = state.config;
  const tree: Tree = {};
  for (const k of idKeys(c.tree)) {
    const to = map.get(k);
    const list = c.tree[k].map((x) => map.get(x)).filter((x): x is number => x !== undefined);
    if (to !== undefined && list.length > 0) tree[to] = list;
  }
  const deps: Record<number, PlanDependency[]> = {};
  for (const k of idKeys(c.deps)) {
    const to = map.get(k);
    const list = c.deps[k].filter((d) => map.has(d.on)).map((d) => ({ ...d, on: map.get(d.on)! }));
    if (to !== undefined && list.length > 0) deps[to] = list;
  }
  const view = { ...c.view };
  const collapsed = (c.view.collapsed ?? []).map((x) => map.get(x)).filter((x): x is number => x !== undefined);
  if (collapsed.length > 0) view.collapsed = collapsed;
  else delete view.collapsed;
  const colors: Record<number, string> = {};
  for (const k of idKeys(c.view.colors ?? {})) if (map.has(k)) colors[map.get(k)!] = c.view.colors![k];
  if (Object.keys(colors).length > 0) view.colors = colors;
  else delete view.colors;
  const newNotes: NotesMap = {};
  for (const k of idKeys(notes)) if (map.has(k)) newNotes[map.get(k)!] = notes[k];
  return { state: { tasks, config: { ...c, tree, deps, view } }, notes: newNotes };
}

export function newPlanTemplate(date: string, holidays: readonly string[] = []): string {
  return [
    "# Project plan",
    "",
    "| # | Task           | Start | Days | % | Resource | Notes |",
    "| --- | --- | --- | --- | --- | --- | --- |",
    "| 1 | Phase 1        |       |      |   |       |       |",
    "| 2 | Kickoff        | " + date + " | 0 |   |       |       |",
    "| 3 | Define scope   |       | 3    | 0 |       |       |",
    "| 4 | Phase 2        |       |      |   |       |       |",
    "| 5 | Implementation |       | 10   | 0 |       |       |",
    "| 6 | Go-live        |       | 0    |   |       |       |",
    "",
    "```zudoze-plan",
    "version: 1",
    "start: " + date,
    "workdays: [mon, tue, wed, thu, fri]",
    "holidays: [" + holidays.join(", ") + "]",
    "view: { zoom: week, critical: false }",
    "tree: { 1: [2, 3], 4: [5, 6] }",
    "deps: { 3: [{ on: 2, type: FS, lag: 0 }], 5: [{ on: 3, type: FS, lag: 0 }], 6: [{ on: 5, type: FS, lag: 0 }] }",
    "```",
    "",
  ].join("\n");
}
