// What the toolbar, the row menu, the table's cells and the chart's bars do to the plan.
import { applyCellEdit, applyDrag, applyPredecessorEdit, type CellField } from "./cellEdits";
import { addSubtask, addTaskAfter, addTaskBefore, copyRows, deleteTask, indentTask, outdentTask, pasteRows, renumberTasks } from "./edits";
import { planStartOr } from "./layout";
import { planClipboard, setPlanClipboard } from "./planClipboard";
import type { PlanDocumentState } from "./usePlanDocument";
import type { usePlanSelection } from "./usePlanSelection";
import type { PlanState } from "./types";

export const plural = (n: number, word: string) => n + " " + word + (n === 1 ? "" : "s");

export function usePlanEdits(
  doc: PlanDocumentState,
  sel: ReturnType<typeof usePlanSelection>,
  say: (text: string) => void,
  onCycle: (message: string | null) => void,
) {
  const { current, write, writeView, schedule, today } = doc;
  const { selectedInOrder, lastSelected, select } = sel;

  /** A structural edit: renumber, write, then select by position (row p has id p + 1 afterwards). */
  const structural = (op: (s: PlanState) => PlanState | { state: PlanState; select: number | null }) => {
    const c = current();
    if (!c) return;
    const out = op(c.state);
    const next = "select" in out ? out.state : out;
    const at = "select" in out ? out.select : null;
    const renumbered = renumberTasks(next, c.notes);
    write(renumbered.state.tasks, renumbered.state.config, renumbered.notes);
    select(at === null || at < 0 ? [] : [at + 1]);
  };
  const newRowAt = (s: PlanState, before: PlanState) => {
    const oldIds = new Set(before.tasks.map((t) => t.id));
    return s.tasks.findIndex((t) => !oldIds.has(t.id));
  };

  const addAfter = (id: number | null) =>
    structural((s) => {
      const next = addTaskAfter(s, id);
      return { state: next, select: newRowAt(next, s) };
    });
  const addBefore = (id: number) =>
    structural((s) => {
      const next = addTaskBefore(s, id);
      return { state: next, select: newRowAt(next, s) };
    });
  const addSub = () => {
    const id = lastSelected();
    if (id === null) return;
    structural((s) => {
      let next = addSubtask(s, id);
      const collapsed = (next.config.view.collapsed ?? []).filter((x) => x !== id);
      next = { ...next, config: { ...next.config, view: { ...next.config.view, collapsed: collapsed.length ? collapsed : undefined } } };
      return { state: next, select: newRowAt(next, s) };
    });
  };
  const keepSelection = (op: (s: PlanState, id: number) => PlanState, reverse = false) => () => {
    const ids = selectedInOrder();
    if (!ids.length) return;
    const c = current();
    if (!c) return;
    let s = c.state;
    for (const id of reverse ? [...ids].reverse() : ids) s = op(s, id);
    const positions = ids.map((id) => s.tasks.findIndex((t) => t.id === id));
    const renumbered = renumberTasks(s, c.notes);
    write(renumbered.state.tasks, renumbered.state.config, renumbered.notes);
    select(positions.map((p) => p + 1));
  };
  const indent = keepSelection(indentTask);
  const outdent = keepSelection(outdentTask, true);
  const remove = () => {
    const ids = selectedInOrder();
    if (!ids.length) return;
    structural((s) => ({ state: [...ids].reverse().reduce(deleteTask, s), select: null }));
  };
  const copy = () => {
    const c = current();
    const ids = selectedInOrder();
    if (!c || !ids.length) return;
    const rows = copyRows(c.state, ids);
    setPlanClipboard(rows);
    say("Copied " + plural(rows.length, "row"));
  };
  const paste = () => {
    const rows = planClipboard();
    if (rows.length === 0) return say("Nothing to paste");
    structural((s) => {
      const out = pasteRows(s, lastSelected(), rows);
      return { state: out.state, select: out.insertAt };
    });
    say("Pasted " + plural(rows.length, "row"));
  };
  /** Colours the selected rows, or takes their colour away; false when nothing was selected. */
  const colourRows = (colour: string | null): boolean => {
    const ids = selectedInOrder();
    const c = current();
    if (!ids.length || !c) return false;
    const colors = { ...(c.state.config.view.colors ?? {}) };
    for (const id of ids) {
      if (colour) colors[id] = colour;
      else delete colors[id];
    }
    writeView({ colors: Object.keys(colors).length ? colors : undefined });
    return true;
  };

  const onEdit = (id: number, field: CellField, text: string) => {
    const c = current();
    if (!c) return;
    const r = applyCellEdit(c.state, schedule.tasks, planStartOr(c.state.config, today), id, field, text);
    if (r.refused) return say(r.refused);
    write(r.state.tasks, r.state.config);
  };
  const onEditPredecessor = (id: number, text: string): string => {
    const c = current();
    if (!c) return text;
    const r = applyPredecessorEdit(c.state, id, text);
    onCycle(r.message);
    write(r.state.tasks, r.state.config);
    return r.shown;
  };
  const onDrag = (id: number, change: { start?: string; days?: number }) => {
    const c = current();
    if (!c) return;
    const s = applyDrag(c.state, id, change);
    write(s.tasks, s.config);
  };

  return { addAfter, addBefore, addSub, indent, outdent, remove, copy, paste, colourRows, onEdit, onEditPredecessor, onDrag };
}
