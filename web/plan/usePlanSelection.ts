// Which plan rows are selected, by click, shift-click and ctrl-click.
import { useCallback, useMemo, useState } from "react";
import type { PlanTask } from "./types";

export interface PlanSelection {
  ids: number[];
  /** Where a shift-click range starts. */
  anchor: number | null;
}

export interface ClickKeys {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** The selected rows of the plan: a click selects one, shift a range from the anchor, ctrl adds or takes one. */
export function usePlanSelection(tasks: readonly PlanTask[]) {
  const [selection, setSelection] = useState<PlanSelection>({ ids: [], anchor: null });
  const selectedIds = useMemo(() => new Set(selection.ids), [selection.ids]);
  /** The selected ids in the table's order. */
  const selectedInOrder = () => tasks.filter((t) => selection.ids.includes(t.id)).map((t) => t.id);
  const lastSelected = () => {
    const ids = selectedInOrder();
    return ids.length ? ids[ids.length - 1] : null;
  };
  const select = useCallback((ids: number[], anchor: number | null = ids.length ? ids[ids.length - 1] : null) => setSelection({ ids, anchor }), []);
  const onSelect = (id: number, e: ClickKeys) => {
    setSelection((sel) => {
      if (e.shiftKey && sel.anchor !== null) {
        const order = tasks.map((t) => t.id);
        const [a, b] = [order.indexOf(sel.anchor), order.indexOf(id)].sort((x, y) => x - y);
        if (a < 0) return { ids: [id], anchor: id };
        return { ids: order.slice(a, b + 1), anchor: sel.anchor };
      }
      if (e.ctrlKey || e.metaKey) {
        const ids = sel.ids.includes(id) ? sel.ids.filter((x) => x !== id) : [...sel.ids, id];
        return { ids, anchor: id };
      }
      return { ids: [id], anchor: id };
    });
  };
  return { selection, selectedIds, selectedInOrder, lastSelected, select, onSelect };
}
