// The plan's table pane: one row per task, drawn only where the pane shows,
// with cell editing and the predecessor popover.
import { IconLock } from "@tabler/icons-react";
import { useMemo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { formatPlanDate, formatPredecessors } from "./cells";
import { columnDef, columnWidth, ID_COLUMN, moveColumn, ROW_HEIGHT } from "./layout";
import { PlanTableRow, type RowActions, type RowLayout } from "./PlanTableRow";
import { PredecessorPopover } from "./PredecessorPopover";
import type { PlanConfig, PlanDependency, ScheduledTask } from "./types";

const NO_DEPS: readonly PlanDependency[] = [];

/** The row handlers the view hands in; the table adds its own for the predecessor popover and Enter. */
export interface PlanTableProps extends Omit<RowActions, "togglePredecessors" | "cellKeys"> {
  tasks: ScheduledTask[];
  config: PlanConfig;
  cols: Record<string, number>;
  colOrder: string[];
  extraLabels: Record<string, string>;
  hidden: ReadonlySet<string>;
  selectedIds: ReadonlySet<number>;
  highlightIds: ReadonlySet<number>;
  detailIds: ReadonlySet<number>;
  collapsedIds: ReadonlySet<number>;
  colors: Record<number, string>;
  onResize: (key: string, width: number) => void;
  onResizeEnd: () => void;
  onReorder: (order: string[]) => void;
  /** Rows outside this range are not drawn (large plans); the table keeps their height. */
  rowWindow?: { first: number; last: number };
}

export function PlanTable(props: PlanTableProps) {
  const { tasks, config, hidden, extraLabels } = props;
  const tableRef = useRef<HTMLDivElement>(null);
  const [pred, setPred] = useState<{ id: number; anchor: HTMLElement } | null>(null);
  const [guide, setGuide] = useState<number | null>(null);
  const [moving, setMoving] = useState<string | null>(null);
  const visible = props.colOrder.filter((k) => !hidden.has(k));
  const width = (k: string) => columnWidth(k, props.cols, extraLabels);
  const idW = columnWidth("id", props.cols, extraLabels);
  const tableW = idW + visible.reduce((a, k) => a + width(k), 0) + 16;
  const dateFormat = config.dateFormat;
  const layoutKey = JSON.stringify([visible, props.cols, extraLabels, dateFormat]);
  // Rebuilt only when the columns change, so the rows can tell that nothing they share has.
  const layout = useMemo<RowLayout>(
    () => ({
      visible,
      widthOf: Object.fromEntries(visible.map((k) => [k, width(k)])),
      idW,
      tableW,
      extraLabels,
      fmt: (d: string) => formatPlanDate(d, dateFormat),
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the key holds every input
    [layoutKey],
  );

  const focusCell = (row: number, col: string) => {
    const el = tableRef.current?.querySelector<HTMLElement>(`[data-row="${row}"][data-col="${col}"]`);
    if (!el) return;
    el.focus();
    if (el instanceof HTMLInputElement) el.setSelectionRange(el.value.length, el.value.length);
  };
  const cellKeys = (row: number, col: string, id: number) => (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key !== "Enter") return;
    e.preventDefault();
    if (e.shiftKey || e.ctrlKey || e.metaKey) {
      e.currentTarget.blur();
      props.onAddAfter(id);
      // The new row appears after the view re-reads the note.
      setTimeout(() => focusCell(row + 1, col), 0);
    } else focusCell(row + 1, col);
  };

  // The handlers the rows get never change; they call whatever the table was last given.
  const latest = useRef({ props, pred, cellKeys });
  latest.current = { props, pred, cellKeys };
  const actions = useMemo<RowActions>(() => {
    const p = () => latest.current.props;
    return {
      onSelect: (id, e) => p().onSelect(id, e),
      onAddAfter: (id) => p().onAddAfter(id),
      onRowMenu: (id, x, y) => p().onRowMenu(id, x, y),
      onEdit: (id, field, text) => p().onEdit(id, field, text),
      onEditPredecessor: (id, text) => p().onEditPredecessor(id, text),
      onOpenDetails: (id) => p().onOpenDetails(id),
      onHighlight: (ids) => p().onHighlight(ids),
      onToggleCollapse: (id) => p().onToggleCollapse(id),
      togglePredecessors: (id, anchor, deps) => {
        if (latest.current.pred?.id === id) {
          setPred(null);
          p().onHighlight([]);
        } else {
          setPred({ id, anchor });
          p().onHighlight(deps.map((d) => d.on));
        }
      },
      cellKeys: (row, col, id) => latest.current.cellKeys(row, col, id),
    };
  }, []);

  const startResize = (key: string) => (e: ReactPointerEvent) => {
    e.stopPropagation();
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = width(key);
    const min = columnDef(key, extraLabels).min;
    const left = tableRef.current?.getBoundingClientRect().left ?? 0;
    const move = (m: PointerEvent) => {
      props.onResize(key, Math.round(Math.max(min, w0 + m.clientX - x0)));
      setGuide(m.clientX - left);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setGuide(null);
      props.onResizeEnd();
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const startMove = (key: string) => (e: ReactPointerEvent) => {
    if (e.button !== 0) return;
    const heads = [...(tableRef.current?.querySelectorAll<HTMLElement>(".plan-th-cell") ?? [])];
    let drop = visible.indexOf(key);
    let moved = false;
    const move = (m: PointerEvent) => {
      moved = true;
      setMoving(key);
      const i = heads.findIndex((h) => {
        const r = h.getBoundingClientRect();
        return r.left + r.width / 2 > m.clientX;
      });
      drop = i < 0 ? heads.length : i;
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      setMoving(null);
      if (!moved) return;
      const next = moveColumn(props.colOrder, hidden, key, drop);
      if (next.join() !== props.colOrder.join()) props.onReorder(next);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const first = props.rowWindow?.first ?? 0;
  const last = props.rowWindow?.last ?? tasks.length;
  const predTask = pred ? tasks.find((t) => t.id === pred.id) : undefined;

  return (
    <div className="plan-table" ref={tableRef} style={{ minWidth: tableW }}>
      <div className="plan-thead">
        <div className="plan-th-id" style={{ width: idW }}>
          {ID_COLUMN.header}
          <span className="plan-col-resize" onPointerDown={startResize("id")} />
        </div>
        {visible.map((k) => {
          const extra = k in extraLabels;
          const def = columnDef(k, extraLabels);
          return (
            <div
              key={k}
              className={"plan-th-cell " + (extra ? "plan-col-extra" : "plan-col-" + k)}
              style={{ width: width(k), opacity: moving === k ? 0.45 : undefined }}
              title={extra ? def.header + ": added outside Zudoze. Edit it in Source" : undefined}
              onPointerDown={startMove(k)}
            >
              {extra && <IconLock size={11} />} {def.header}
              <span className="plan-col-resize" onPointerDown={startResize(k)} />
            </div>
          );
        })}
      </div>
      {guide !== null && <div className="plan-resize-guide" style={{ left: guide }} />}
      {first > 0 && <div className="plan-row-spacer" style={{ height: first * ROW_HEIGHT }} />}
      {tasks.slice(first, last).map((t, i) => (
        <PlanTableRow
          key={t.id}
          t={t}
          row={first + i}
          deps={config.deps[t.id] ?? NO_DEPS}
          layout={layout}
          selected={props.selectedIds.has(t.id)}
          highlighted={props.highlightIds.has(t.id)}
          colour={props.colors[t.id]}
          collapsed={props.collapsedIds.has(t.id)}
          hasDetails={props.detailIds.has(t.id)}
          predOpen={pred?.id === t.id}
          actions={actions}
        />
      ))}
      {last < tasks.length && <div className="plan-row-spacer" style={{ height: (tasks.length - last) * ROW_HEIGHT }} />}
      {pred && predTask && (
        <PredecessorPopover
          anchor={pred.anchor}
          text={formatPredecessors(config.deps[pred.id] ?? [])}
          onCommit={(text) => props.onEditPredecessor(pred.id, text)}
          onClose={() => {
            setPred(null);
            props.onHighlight([]);
          }}
        />
      )}
    </div>
  );
}
