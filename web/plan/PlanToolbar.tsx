// The bar above a plan: task and resource views, adding and moving rows,
// columns, the time scale and the file's actions.
import {
  IconBan,
  IconChevronDown,
  IconClipboard,
  IconCopy,
  IconHighlight,
  IconIndentDecrease,
  IconIndentIncrease,
  IconListDetails,
  IconPlus,
  IconRefresh,
  IconRowInsertBottom,
  IconTrash,
  IconUsers,
} from "@tabler/icons-react";
import { useState, type ReactNode } from "react";
import type { HolidayProfile } from "./holidays";
import { columnDef, HIGHLIGHT_COLOURS } from "./layout";
import type { PlanViewSettings, PlanZoom } from "./types";

export type PlanMode = "tasks" | "resources";
type Menu = "holidays" | "columns" | "gantt" | "highlight" | null;

export interface PlanToolbarProps {
  fileActions?: ReactNode;
  mode: PlanMode;
  zoom: PlanZoom;
  hasSelection: boolean;
  highlight: string;
  /** The colour every selected row shares, "" when none has one, null when they differ. */
  sharedColour: string | null;
  view: PlanViewSettings;
  profiles: HolidayProfile[];
  currentProfile: string | null;
  colOrder: string[];
  extraLabels: Record<string, string>;
  hidden: ReadonlySet<string>;
  onAdd: () => void;
  onAddSubtask: () => void;
  onOutdent: () => void;
  onIndent: () => void;
  onCopy: () => void;
  onPaste: () => void;
  onDelete: () => void;
  onHighlight: (colour: string | null) => void;
  onZoom: (z: PlanZoom) => void;
  onToday: () => void;
  onRefresh: () => void;
  onProfile: (p: HolidayProfile | null) => void;
  onToggleColumn: (key: string) => void;
  onToggleFlag: (flag: "links" | "pct" | "res") => void;
  onMode: (m: PlanMode) => void;
}

const COLUMN_LABELS: Record<string, string> = {
  task: "Task",
  days: "Days",
  start: "Start",
  end: "End",
  percent: "%",
  resource: "Resource",
  predecessor: "Predecessor",
  notes: "Notes",
};

function Check({ on }: { on: boolean }) {
  return <span className="plan-menu-check">{on ? "✓" : ""}</span>;
}

export function PlanToolbar(p: PlanToolbarProps) {
  const [menu, setMenu] = useState<Menu>(null);
  const toggle = (m: Menu) => setMenu((cur) => (cur === m ? null : m));
  const close = () => setMenu(null);
  const colour = HIGHLIGHT_COLOURS.find((c) => c.key === p.highlight) ?? HIGHLIGHT_COLOURS[0];
  const profileName = p.profiles.find((x) => x.id === p.currentProfile)?.name ?? "None";
  const icon = (title: string, Icon: typeof IconPlus, onClick: () => void, disabled = false) => (
    <button type="button" className="plan-tb-icon" title={title} aria-label={title} disabled={disabled} onClick={onClick}>
      <Icon size={16} />
    </button>
  );
  const flags: [keyof PlanViewSettings & ("links" | "pct" | "res"), string, boolean][] = [
    ["links", "Dependency lines", p.view.links !== false],
    ["pct", "% at bar end", p.view.pct !== false],
    ["res", "Resource on bar", p.view.res === true],
  ];

  return (
    <div className="plan-toolbar">
      {menu && <div className="plan-menu-backdrop" onPointerDown={close} />}
      {p.fileActions}
      {p.fileActions && <span className="plan-tb-divider" />}
      {p.mode === "tasks" && (
        <>
          {icon("Add task", IconPlus, p.onAdd)}
          {icon("Add subtask under selection", IconRowInsertBottom, p.onAddSubtask, !p.hasSelection)}
          {icon("Outdent (←)", IconIndentDecrease, p.onOutdent, !p.hasSelection)}
          {icon("Indent (→)", IconIndentIncrease, p.onIndent, !p.hasSelection)}
          {icon("Copy selected (Ctrl+C, without predecessors)", IconCopy, p.onCopy, !p.hasSelection)}
          {icon("Paste below (Ctrl+V)", IconClipboard, p.onPaste)}
          {icon("Delete task (Del)", IconTrash, p.onDelete, !p.hasSelection)}
          <span className="plan-tb-group plan-menu-anchor">
            <button
              type="button"
              className="plan-tb-icon plan-hl-btn"
              title={"Highlight row: " + colour.label}
              aria-label={"Highlight row: " + colour.label}
              disabled={!p.hasSelection}
              onClick={() => p.onHighlight(colour.key)}
            >
              <IconHighlight size={16} />
              <span className="plan-hl-bar" style={{ background: colour.colour }} />
            </button>
            <button
              type="button"
              className="plan-tb-caret"
              title="Choose highlight colour"
              aria-label="Choose highlight colour"
              disabled={!p.hasSelection}
              onClick={() => toggle("highlight")}
            >
              <IconChevronDown size={12} />
            </button>
            {menu === "highlight" && (
              <div className="plan-menu plan-hl-menu">
                <div className="plan-swatches">
                  {HIGHLIGHT_COLOURS.map((c) => (
                    <button
                      key={c.key}
                      type="button"
                      className={"plan-swatch" + (p.sharedColour === c.key ? " marked" : "")}
                      title={c.label}
                      aria-label={c.label}
                      style={{ background: c.colour }}
                      onClick={() => {
                        p.onHighlight(c.key);
                        close();
                      }}
                    />
                  ))}
                </div>
                <button
                  type="button"
                  className={"plan-menu-item" + (p.sharedColour === "" ? " marked" : "")}
                  onClick={() => {
                    p.onHighlight(null);
                    close();
                  }}
                >
                  <IconBan size={14} /> No colour
                </button>
              </div>
            )}
          </span>
          <span className="plan-tb-divider" />
        </>
      )}
      <span className="plan-tb-group plan-zoom">
        {(["day", "week", "month"] as const).map((z) => (
          <button key={z} type="button" className={"plan-tb-btn" + (p.zoom === z ? " active" : "")} onClick={() => p.onZoom(z)}>
            {z === "day" ? "Day" : z === "week" ? "Week" : "Month"}
          </button>
        ))}
      </span>
      <button type="button" className="plan-tb-btn" title="Scroll to today" onClick={p.onToday}>
        Today
      </button>
      {icon("Refresh: recalculate and redraw", IconRefresh, p.onRefresh)}
      <span className="plan-menu-anchor">
        <button
          type="button"
          className="plan-tb-btn"
          title={"Holidays: " + profileName + ". Choosing a set replaces the current one"}
          onClick={() => toggle("holidays")}
        >
          Holidays ▾
        </button>
        {menu === "holidays" && (
          <div className="plan-menu">
            {p.profiles.map((x) => (
              <button
                key={x.id}
                type="button"
                className="plan-menu-item"
                onClick={() => {
                  p.onProfile(x);
                  close();
                }}
              >
                <Check on={x.id === p.currentProfile} /> {x.name} ({x.holidays.length})
              </button>
            ))}
            <div className="plan-menu-sep" />
            <button
              type="button"
              className="plan-menu-item"
              onClick={() => {
                p.onProfile(null);
                close();
              }}
            >
              <Check on={p.currentProfile === null} /> None (working days only)
            </button>
            <div className="plan-menu-hint">Picking a set REPLACES the current holidays. Manage sets in Settings → Plan.</div>
          </div>
        )}
      </span>
      <span className="plan-menu-anchor">
        <button type="button" className="plan-tb-btn" title="Show or hide table columns" onClick={() => toggle("columns")}>
          Columns ▾
        </button>
        {menu === "columns" && (
          <div className="plan-menu">
            <div className="plan-menu-title">Show</div>
            {p.colOrder.map((k) => {
              const extra = k in p.extraLabels;
              const label = extra ? columnDef(k, p.extraLabels).header + " (read-only)" : COLUMN_LABELS[k] ?? k;
              return (
                <button
                  key={k}
                  type="button"
                  className="plan-menu-item"
                  disabled={k === "task"}
                  title={k === "task" ? "Task is always shown" : extra ? "Added outside Zudoze, so it is read-only here" : undefined}
                  onClick={() => p.onToggleColumn(k)}
                >
                  <Check on={!p.hidden.has(k)} /> {label}
                </button>
              );
            })}
            <div className="plan-menu-hint">Hiding only changes the view. The data stays in the file.</div>
          </div>
        )}
      </span>
      <span className="plan-menu-anchor">
        <button type="button" className="plan-tb-btn" title="Gantt display options" onClick={() => toggle("gantt")}>
          Gantt ▾
        </button>
        {menu === "gantt" && (
          <div className="plan-menu">
            <div className="plan-menu-title">Show</div>
            {flags.map(([flag, label, on]) => (
              <button key={flag} type="button" className="plan-menu-item" onClick={() => p.onToggleFlag(flag)}>
                <Check on={on} /> {label}
              </button>
            ))}
          </div>
        )}
      </span>
      <span className="plan-tb-spacer" />
      <span className="plan-tb-group plan-mode">
        <button
          type="button"
          className={"plan-tb-btn" + (p.mode === "tasks" ? " active" : "")}
          title="Tasks: the plan's rows and Gantt chart"
          onClick={() => p.onMode("tasks")}
        >
          <IconListDetails size={15} /> Tasks
        </button>
        <button
          type="button"
          className={"plan-tb-btn" + (p.mode === "resources" ? " active" : "")}
          title="Resources: who is busy when"
          onClick={() => p.onMode("resources")}
        >
          <IconUsers size={15} /> Resources
        </button>
      </span>
    </div>
  );
}
