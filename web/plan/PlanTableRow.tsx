// One row of the plan's task table. Rows are drawn again only when what they show changes, so a
// keystroke in a large plan redraws the edited row and not every row in view.
import {
  IconCalendar,
  IconCalendarClock,
  IconCalendarX,
  IconChevronDown,
  IconChevronRight,
  IconFileText,
  IconGitBranch,
  IconPlus,
} from "@tabler/icons-react";
import { memo, useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { formatPredecessors } from "./cells";
import type { CellField } from "./cellEdits";
import { DraftField } from "./DraftField";
import type { PlanDependency, ScheduledTask } from "./types";

/** What every row shares: the columns and their widths. */
export interface RowLayout {
  visible: string[];
  widthOf: Record<string, number>;
  idW: number;
  tableW: number;
  extraLabels: Record<string, string>;
  fmt: (date: string) => string;
}

/** The table's handlers, the same object for the table's whole life. */
export interface RowActions {
  onSelect: (id: number, e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }) => void;
  onAddAfter: (id: number) => void;
  onRowMenu: (id: number, x: number, y: number) => void;
  onEdit: (id: number, field: CellField, text: string) => void;
  onEditPredecessor: (id: number, text: string) => string;
  onOpenDetails: (id: number) => void;
  onHighlight: (ids: number[]) => void;
  onToggleCollapse: (id: number) => void;
  togglePredecessors: (id: number, anchor: HTMLElement, deps: readonly PlanDependency[]) => void;
  cellKeys: (row: number, col: string, id: number) => (e: KeyboardEvent<HTMLInputElement>) => void;
}

export interface PlanTableRowProps {
  t: ScheduledTask;
  row: number;
  deps: readonly PlanDependency[];
  layout: RowLayout;
  selected: boolean;
  highlighted: boolean;
  colour: string | undefined;
  collapsed: boolean;
  hasDetails: boolean;
  predOpen: boolean;
  actions: RowActions;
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

export const PlanTableRow = memo(function PlanTableRow(p: PlanTableRowProps) {
  const { t, row, layout: L, actions: a } = p;
    const classes = ["plan-trow"];
  if (t.isSummary) classes.push("summary");
  if (p.colour) classes.push("hl-" + p.colour);
  if (p.selected) classes.push("selected");
  if (p.highlighted) classes.push("pred-hi");
  if (t.isMilestone) classes.push("milestone");
  classes.push("status-" + t.status);
  const deps = p.deps;
  const predText = formatPredecessors(deps);
  const keys = (col: string) => a.cellKeys(row, col, t.id);
  const stop = (e: ReactPointerEvent) => e.stopPropagation();
  const cell = (k: string) => {
    if (k in L.extraLabels) {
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
                title={p.collapsed ? "Expand" : "Collapse"}
                onPointerDown={stop}
                onClick={() => a.onToggleCollapse(t.id)}
              >
                {p.collapsed ? <IconChevronRight size={13} /> : <IconChevronDown size={13} />}
              </button>
            ) : (
              <span className="plan-chevron-spacer" />
            )}
            <DraftField className="plan-cell-input plan-name" value={t.name} live onCommit={(v) => a.onEdit(t.id, "name", v)} data-row={row} data-col="task" onKeyDown={keys("task")} />
            <button
              type="button"
              className={"plan-icon-btn plan-detail-btn" + (p.hasDetails ? " has" : "")}
              title={p.hasDetails ? "Edit details (has content)" : "Add details / output"}
              onPointerDown={stop}
              onClick={() => a.onOpenDetails(t.id)}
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
        if (t.isSummary) return <span className="plan-cell-ro">{L.fmt(t.computedStart)}</span>;
        return (
          <DateCell
            value={t.start ? L.fmt(t.start) : ""}
            placeholder={L.fmt(t.computedStart)}
            preset={t.start ?? t.computedStart}
            onCommit={(v) => a.onEdit(t.id, "start", v)}
            field="start"
            row={row}
            onKeyDown={keys("start")}
          >
            <button
              type="button"
              className={"plan-icon-btn plan-pred-btn" + (deps.length ? " has" : "")}
              title={deps.length ? "Predecessor: " + predText : "Set predecessor"}
              onPointerDown={stop}
              onPointerEnter={() => a.onHighlight(deps.map((d) => d.on))}
              onPointerLeave={() => !p.predOpen && a.onHighlight([])}
              onClick={(e) => a.togglePredecessors(t.id, e.currentTarget, deps)}
            >
              <IconGitBranch size={13} />
            </button>
          </DateCell>
        );
      case "end":
        if (t.isSummary || t.isMilestone) return <span className="plan-cell-ro">{L.fmt(t.computedEnd)}</span>;
        return (
          <DateCell value={L.fmt(t.computedEnd)} preset={t.computedEnd} onCommit={(v) => a.onEdit(t.id, "end", v)} field="end" row={row} onKeyDown={keys("end")} />
        );
      case "days":
        if (t.isSummary) return <span className="plan-cell-ro" title="Rolled up from subtasks (working days)">{t.rollDays}</span>;
        return (
          <DraftField className="plan-cell-input num" inputMode="numeric" value={t.days === null ? "" : String(t.days)} live onCommit={(v) => a.onEdit(t.id, "days", v)} data-row={row} data-col="days" onKeyDown={keys("days")} />
        );
      case "percent":
        if (t.isSummary) return <span className="plan-cell-ro" title="Calculated from subtasks">{t.rollPercent}%</span>;
        return <PercentCell value={t.percent} onCommit={(v) => a.onEdit(t.id, "percent", v)} row={row} onKeyDown={keys("percent")} />;
      case "predecessor":
        return (
          <DraftField className="plan-cell-input" value={predText} onCommit={(v) => a.onEditPredecessor(t.id, v)} data-row={row} data-col="predecessor" onKeyDown={keys("predecessor")} />
        );
      case "resource":
      case "notes":
        return (
          <DraftField className="plan-cell-input" value={t[k] ?? ""} live onCommit={(v) => a.onEdit(t.id, k, v)} data-row={row} data-col={k} onKeyDown={keys(k)} />
        );
    }
    return null;
  };
  return (
    <div
      className={classes.join(" ")}
      data-task-id={t.id}
      style={{ width: L.tableW - 16 }}
      onPointerDown={(e) => e.button === 0 && a.onSelect(t.id, e)}
      onContextMenu={(e) => {
        if (isTextTarget(e.target)) return;
        e.preventDefault();
        a.onRowMenu(t.id, e.clientX, e.clientY);
      }}
    >
      <div className="plan-row-num" style={{ width: L.idW }} title="Click to select · right-click for row actions">
        <span>{t.id}</span>
        <button type="button" className="plan-icon-btn plan-add-below" title="Insert task below" onPointerDown={stop} onClick={() => a.onAddAfter(t.id)}>
          <IconPlus size={12} />
        </button>
      </div>
      {L.visible.map((k) => (
        <div key={k} className={"plan-td plan-col-" + (k in L.extraLabels ? "extra" : k)} style={{ width: L.widthOf[k] }}>
          {cell(k)}
        </div>
      ))}
    </div>
  );
});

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
