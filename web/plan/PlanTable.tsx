import {
  IconCalendar,
  IconCalendarClock,
  IconCalendarX,
  IconChevronDown,
  IconChevronRight,
  IconFileText,
  IconGitBranch,
  IconLock,
  IconPlus,
} from "@tabler/icons-react";
import { useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { formatPlanDate, formatPredecessors } from "./cells";
import type { CellField } from "./cellEdits";
import { DraftField } from "./DraftField";
import { columnDef, columnWidth, ID_COLUMN, moveColumn, ROW_HEIGHT } from "./layout";
import { PredecessorPopover } from "./PredecessorPopover";
import type { PlanConfig, ScheduledTask } from "./types";

export interface PlanTableProps {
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
  onSelect: (id: number, e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }) => void;
  onAddAfter: (id: number) => void;
  onRowMenu: (id: number, x: number, y: number) => void;
  onEdit: (id: number, field: CellField, text: string) => void;
  onEditPredecessor: (id: number, text: string) => string;
  onOpenDetails: (id: number) => void;
  onHighlight: (ids: number[]) => void;
  onToggleCollapse: (id: number) => void;
  onResize: (key: string, width: number) => void;
  onResizeEnd: () => void;
  onReorder: (order: string[]) => void;
  /** Rows outside this range are not drawn (large plans); the table keeps their height. */
  rowWindow?: { first: number; last: number };
}

const isTextTarget = (t: EventTarget | null) => t instanceof HTMLElement && !!t.closest("input, textarea");

/** Opens the platform's date picker on a hidden date field, or focuses it where there is none. */
function pickDate(input: HTMLInputElement | null, preset: string) {
  if (!input) return;
  input.value = preset;
  try {
    if (typeof input.showPicker === "function") return input.showPicker();
  } catch {
    // fall through: some engines refuse the picker outside a user gesture
  }
  input.focus();
}

function DateCell(props: {
  value: string;
  placeholder?: string;
  preset: string;
  onCommit: (text: string) => void;
  field: string;
  row: number;
  onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void;
  children?: React.ReactNode;
}) {
  const picker = useRef<HTMLInputElement>(null);
  return (
    <div className="plan-cell-date">
      <DraftField
        className="plan-cell-input"
        value={props.value}
        placeholder={props.placeholder}
        onCommit={props.onCommit}
        data-row={props.row}
        data-col={props.field}
        onKeyDown={props.onKeyDown}
      />
      <button type="button" className="plan-icon-btn" title="Pick a date" onPointerDown={(e) => e.stopPropagation()} onClick={() => pickDate(picker.current, props.preset)}>
        <IconCalendar size={13} />
      </button>
      <input
        ref={picker}
        type="date"
        className="plan-hidden-date"
        tabIndex={-1}
        aria-hidden
        onChange={(e) => e.target.value && props.onCommit(e.target.value)}
      />
      {props.children}
    </div>
  );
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
  const fmt = (d: string) => formatPlanDate(d, config.dateFormat);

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
      {tasks.slice(first, last).map((t, i) => {
        const row = first + i;
        const classes = ["plan-trow"];
        if (t.isSummary) classes.push("summary");
        if (props.colors[t.id]) classes.push("hl-" + props.colors[t.id]);
        if (props.selectedIds.has(t.id)) classes.push("selected");
        if (props.highlightIds.has(t.id)) classes.push("pred-hi");
        if (t.isMilestone) classes.push("milestone");
        classes.push("status-" + t.status);
        const deps = config.deps[t.id] ?? [];
        const predText = formatPredecessors(deps);
        const keys = (col: string) => cellKeys(row, col, t.id);
        const stop = (e: ReactPointerEvent) => e.stopPropagation();
        const cell = (k: string) => {
          if (k in extraLabels) {
            const text = t.extra?.[k] ?? "";
            return <span className="plan-cell-ro" title={text}>{text}</span>;
          }
          switch (k) {
            case "task":
              return (
                <div className="plan-cell-task" style={{ paddingLeft: 4 + 13 * Math.min(6, t.depth) }}>
                  {t.isSummary ? (
                    <button
                      type="button"
                      className="plan-icon-btn plan-chevron"
                      title={props.collapsedIds.has(t.id) ? "Expand" : "Collapse"}
                      onPointerDown={stop}
                      onClick={() => props.onToggleCollapse(t.id)}
                    >
                      {props.collapsedIds.has(t.id) ? <IconChevronRight size={13} /> : <IconChevronDown size={13} />}
                    </button>
                  ) : (
                    <span className="plan-chevron-spacer" />
                  )}
                  <DraftField className="plan-cell-input plan-name" value={t.name} live onCommit={(v) => props.onEdit(t.id, "name", v)} data-row={row} data-col="task" onKeyDown={keys("task")} />
                  <button
                    type="button"
                    className={"plan-icon-btn plan-detail-btn" + (props.detailIds.has(t.id) ? " has" : "")}
                    title={props.detailIds.has(t.id) ? "Edit details (has content)" : "Add details / output"}
                    onPointerDown={stop}
                    onClick={() => props.onOpenDetails(t.id)}
                  >
                    <IconFileText size={13} />
                  </button>
                  {t.status === "overdue" && (
                    <span className="plan-status-icon overdue" title="Overdue: past End and not 100%"><IconCalendarX size={13} /></span>
                  )}
                  {t.status === "lateStart" && (
                    <span className="plan-status-icon late" title="Should have started: past Start and still 0%"><IconCalendarClock size={13} /></span>
                  )}
                </div>
              );
            case "start":
              if (t.isSummary) return <span className="plan-cell-ro">{fmt(t.computedStart)}</span>;
              return (
                <DateCell
                  value={t.start ? fmt(t.start) : ""}
                  placeholder={fmt(t.computedStart)}
                  preset={t.start ?? t.computedStart}
                  onCommit={(v) => props.onEdit(t.id, "start", v)}
                  field="start"
                  row={row}
                  onKeyDown={keys("start")}
                >
                  <button
                    type="button"
                    className={"plan-icon-btn plan-pred-btn" + (deps.length ? " has" : "")}
                    title={deps.length ? "Predecessor: " + predText : "Set predecessor"}
                    onPointerDown={stop}
                    onPointerEnter={() => props.onHighlight(deps.map((d) => d.on))}
                    onPointerLeave={() => pred?.id !== t.id && props.onHighlight([])}
                    onClick={(e) => {
                      if (pred?.id === t.id) {
                        setPred(null);
                        props.onHighlight([]);
                      } else {
                        setPred({ id: t.id, anchor: e.currentTarget });
                        props.onHighlight(deps.map((d) => d.on));
                      }
                    }}
                  >
                    <IconGitBranch size={13} />
                  </button>
                </DateCell>
              );
            case "end":
              if (t.isSummary || t.isMilestone) return <span className="plan-cell-ro">{fmt(t.computedEnd)}</span>;
              return (
                <DateCell value={fmt(t.computedEnd)} preset={t.computedEnd} onCommit={(v) => props.onEdit(t.id, "end", v)} field="end" row={row} onKeyDown={keys("end")} />
              );
            case "days":
              if (t.isSummary) return <span className="plan-cell-ro" title="Rolled up from subtasks (working days)">{t.rollDays}</span>;
              return (
                <DraftField className="plan-cell-input num" inputMode="numeric" value={t.days === null ? "" : String(t.days)} live onCommit={(v) => props.onEdit(t.id, "days", v)} data-row={row} data-col="days" onKeyDown={keys("days")} />
              );
            case "percent":
              if (t.isSummary) return <span className="plan-cell-ro" title="Calculated from subtasks">{t.rollPercent}%</span>;
              return <PercentCell value={t.percent} onCommit={(v) => props.onEdit(t.id, "percent", v)} row={row} onKeyDown={keys("percent")} />;
            case "predecessor":
              return (
                <DraftField className="plan-cell-input" value={predText} onCommit={(v) => props.onEditPredecessor(t.id, v)} data-row={row} data-col="predecessor" onKeyDown={keys("predecessor")} />
              );
            case "resource":
            case "notes":
              return (
                <DraftField className="plan-cell-input" value={t[k] ?? ""} live onCommit={(v) => props.onEdit(t.id, k, v)} data-row={row} data-col={k} onKeyDown={keys(k)} />
              );
          }
          return null;
        };
        return (
          <div
            key={t.id}
            className={classes.join(" ")}
            data-task-id={t.id}
            style={{ width: tableW - 16 }}
            onPointerDown={(e) => e.button === 0 && props.onSelect(t.id, e)}
            onContextMenu={(e) => {
              if (isTextTarget(e.target)) return;
              e.preventDefault();
              props.onRowMenu(t.id, e.clientX, e.clientY);
            }}
          >
            <div className="plan-row-num" style={{ width: idW }} title="Click to select · right-click for row actions">
              <span>{t.id}</span>
              <button type="button" className="plan-icon-btn plan-add-below" title="Insert task below" onPointerDown={stop} onClick={() => props.onAddAfter(t.id)}>
                <IconPlus size={12} />
              </button>
            </div>
            {visible.map((k) => (
              <div key={k} className={"plan-td plan-col-" + (k in extraLabels ? "extra" : k)} style={{ width: width(k) }}>
                {cell(k)}
              </div>
            ))}
          </div>
        );
      })}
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

function PercentCell(props: { value: number; onCommit: (v: string) => void; row: number; onKeyDown: (e: KeyboardEvent<HTMLInputElement>) => void }) {
  const [editing, setEditing] = useState(false);
  if (!editing) {
    return (
      // The press turns the cell into the field before the browser would move the focus for it: left to
      // the browser, the focus goes to the cell that has just been replaced and the field loses it.
      <span
        className="plan-cell-pct"
        tabIndex={0}
        data-row={props.row}
        data-col="percent"
        onFocus={() => setEditing(true)}
        onMouseDown={(e) => {
          if (e.button !== 0) return;
          e.preventDefault();
          setEditing(true);
        }}
      >
        {props.value}%
      </span>
    );
  }
  return (
    <DraftField
      className="plan-cell-input num"
      inputMode="numeric"
      autoFocus
      value={String(props.value)}
      live
      // Digits typed next replace the percent rather than adding to it.
      onFocus={(e) => e.currentTarget.select()}
      onCommit={props.onCommit}
      onLeave={() => setEditing(false)}
      data-row={props.row}
      data-col="percent"
      onKeyDown={props.onKeyDown}
    />
  );
}
