import { describe, expect, it } from "vitest";
import {
  addSubtask,
  addTaskAfter,
  addTaskBefore,
  copyRows,
  deleteTask,
  indentTask,
  newPlanTemplate,
  outdentTask,
  pasteRows,
  renumberTasks,
  taskDepths,
} from "./edits";
import { parsePlanDocument } from "./document";
import { defaultPlanConfig, type PlanState, type PlanTask } from "./types";

const row = (id: number): PlanTask => ({ id, name: "T" + id, start: null, days: 1, percent: 0, resource: null, notes: null });

function plan(ids: number[], tree: Record<number, number[]> = {}, deps: PlanState["config"]["deps"] = {}): PlanState {
  return { tasks: ids.map(row), config: { ...defaultPlanConfig(), tree, deps } };
}

/** The outline as "id:depth" in table order, which shows both the order and the tree. */
const outline = (s: PlanState) => {
  const d = taskDepths(s.tasks, s.config.tree);
  return s.tasks.map((t) => t.id + ":" + d.get(t.id)).join(" ");
};

describe("edit operations", () => {
  it.each<[string, PlanState, (s: PlanState) => PlanState, string, Record<number, number[]>]>([
    ["add after a top row", plan([1, 2]), (s) => addTaskAfter(s, 1), "1:0 3:0 2:0", {}],
    ["add after a parent goes after its subtree", plan([1, 2, 3, 4], { 1: [2, 3] }), (s) => addTaskAfter(s, 1), "1:0 2:1 3:1 5:0 4:0", { 1: [2, 3] }],
    ["add after a child joins its parent", plan([1, 2, 3], { 1: [2, 3] }), (s) => addTaskAfter(s, 2), "1:0 2:1 4:1 3:1", { 1: [2, 4, 3] }],
    ["add after nothing goes last", plan([1, 2]), (s) => addTaskAfter(s, null), "1:0 2:0 3:0", {}],
    ["add after a missing id goes first", plan([1, 2]), (s) => addTaskAfter(s, 9), "3:0 1:0 2:0", {}],
    ["add before a child", plan([1, 2], { 1: [2] }), (s) => addTaskBefore(s, 2), "1:0 3:1 2:1", { 1: [3, 2] }],
    ["add before a missing id changes nothing", plan([1]), (s) => addTaskBefore(s, 9), "1:0", {}],
    ["a subtask is the first child", plan([1, 2, 3], { 1: [2] }), (s) => addSubtask(s, 1), "1:0 4:1 2:1 3:0", { 1: [4, 2] }],
    ["indent the second of two", plan([1, 2]), (s) => indentTask(s, 2), "1:0 2:1", { 1: [2] }],
    ["indent again does nothing", plan([1, 2], { 1: [2] }), (s) => indentTask(s, 2), "1:0 2:1", { 1: [2] }],
    ["indent the first row does nothing", plan([1, 2]), (s) => indentTask(s, 1), "1:0 2:0", {}],
    ["indent takes the subtree along", plan([1, 2, 3], { 2: [3] }), (s) => indentTask(s, 2), "1:0 2:1 3:2", { 1: [2], 2: [3] }],
    ["outdent the middle child of three", plan([1, 2, 3, 4], { 1: [2, 3, 4] }), (s) => outdentTask(s, 3), "1:0 2:1 3:0 4:1", { 1: [2], 3: [4] }],
    ["outdent a top row does nothing", plan([1]), (s) => outdentTask(s, 1), "1:0", {}],
    ["delete a parent under row 1", plan([1, 2, 3, 4, 5], { 1: [2, 5], 2: [3, 4] }), (s) => deleteTask(s, 2), "1:0 3:1 4:1 5:1", { 1: [3, 4, 5] }],
    ["delete a top parent", plan([1, 2], { 1: [2] }), (s) => deleteTask(s, 1), "2:0", {}],
  ])("%s", (_n, state, op, expected, tree) => {
    const before = JSON.stringify(state);
    const after = op(state);
    expect(outline(after)).toBe(expected);
    expect(after.config.tree).toEqual(tree);
    expect(JSON.stringify(state)).toBe(before);
  });

  it("deleting a row removes the dependencies on it, and renumbering carries everything along", () => {
    const s = plan([1, 2, 3, 4, 5, 6], { 4: [5, 6] }, { 3: [{ on: 2, type: "FS", lag: 0 }], 5: [{ on: 2, type: "SS", lag: 0 }, { on: 3, type: "FS", lag: 1 }] });
    s.config.view = { ...s.config.view, collapsed: [4, 2], colors: { 3: "pink", 2: "teal" } };
    const deleted = deleteTask(s, 2);
    expect(deleted.config.deps).toEqual({ 5: [{ on: 3, type: "FS", lag: 1 }] });
    const notes = { 2: { description: "gone", output: "", acceptance: "", risk: "" }, 6: { description: "six", output: "", acceptance: "", risk: "" } };
    const { state, notes: n } = renumberTasks(deleted, notes);
    expect(state.tasks.map((t) => [t.id, t.name])).toEqual([[1, "T1"], [2, "T3"], [3, "T4"], [4, "T5"], [5, "T6"]]);
    expect(state.config.tree).toEqual({ 3: [4, 5] });
    expect(state.config.deps).toEqual({ 4: [{ on: 2, type: "FS", lag: 1 }] });
    expect(state.config.view.collapsed).toEqual([3]);
    expect(state.config.view.colors).toEqual({ 2: "pink" });
    expect(n).toEqual({ 5: notes[6] });
  });

  it("copies a parent with its subtree and pastes it after the anchor's children", () => {
    const s = plan([1, 2, 3, 4, 5], { 1: [2], 4: [5] });
    s.tasks[1].extra = { x_Cost: "5" };
    const rows = copyRows(s, [1]);
    expect(rows.map((r) => [r.name, r.depth])).toEqual([["T1", 0], ["T2", 1]]);
    const { state, insertAt } = pasteRows(s, 4, rows);
    expect(insertAt).toBe(5);
    expect(outline(state)).toBe("1:0 2:1 3:0 4:0 5:1 6:0 7:1");
    expect(state.tasks[6].extra).toEqual({ x_Cost: "5" });
  });

  it("pasting nothing changes nothing", () => {
    const s = plan([1]);
    expect(pasteRows(s, 1, [])).toEqual({ state: s, insertAt: -1 });
  });

  it("the new-plan template reads back as a plan", () => {
    const text = newPlanTemplate("2026-01-05");
    expect(text).toContain("\nholidays: []\n");
    const doc = parsePlanDocument(text);
    expect(doc.ok && doc.tasks[1]).toMatchObject({ name: "Kickoff", start: "2026-01-05", days: 0 });
    expect(newPlanTemplate("2026-01-05", ["2026-01-06", "2026-01-07"])).toContain("\nholidays: [2026-01-06, 2026-01-07]\n");
  });
});
