// The plan's resource view: one line per person instead of per task.
import { useMemo, useRef, useState } from "react";
import { GanttChart } from "./GanttChart";
import { HEADER_HEIGHT } from "./layout";
import { groupByResource } from "./resources";
import { usePaneSync } from "./usePaneSync";
import type { PlanConfig, PlanZoom, ScheduledTask } from "./types";

export interface ResourceViewProps {
  tasks: ScheduledTask[];
  config: PlanConfig;
  zoom: PlanZoom;
  dayWidth: number;
  today: string;
  startISO: string;
  totalDays: number;
}

/** Read-only: who is busy when, with the days two tasks of one person overlap hatched. */
export function ResourceView(props: ResourceViewProps) {
  const grouped = useMemo(() => groupByResource(props.tasks, props.config), [props.tasks, props.config]);
  const [leftW, setLeftW] = useState(280);
  const [selected, setSelected] = useState<number | null>(null);
  const left = useRef<HTMLDivElement>(null);
  const right = useRef<HTMLDivElement>(null);
  usePaneSync(left, right);
  const selectedIds = useMemo(() => new Set(selected === null ? [] : [selected]), [selected]);
  // Display ids are not task ids, so the chart is given no dependencies to draw.
  const chartConfig = useMemo(() => ({ ...props.config, deps: {} }), [props.config]);

  const startDivider = (e: React.PointerEvent) => {
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = leftW;
    const move = (m: PointerEvent) => setLeftW(Math.min(640, Math.max(140, w0 + m.clientX - x0)));
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  return (
    <div className="plan-body">
      <div className="plan-pane-task plan-rsrc-left" ref={left} style={{ width: leftW }}>
        <div className="plan-rsrc-head" style={{ height: HEADER_HEIGHT }}>Resource / Task</div>
        {grouped.labels.map((l) => {
          const cls = "plan-rsrc-row" + (l.kind === "group" ? " group" : "") + (selected === l.id ? " selected" : "");
          if (l.kind === "group") {
            return (
              <div key={l.id} className={cls} onClick={() => setSelected(l.id)}>
                <span className="plan-rsrc-gname">{l.name}</span>
                <span className="plan-rsrc-gstat">
                  {l.days}d · {l.count}
                  {l.conflict ? " · ⚠" : ""}
                </span>
              </div>
            );
          }
          return (
            <div key={l.id} className={cls} onClick={() => setSelected(l.id)} title={l.parent ? l.parent + " › " + l.name : l.name}>
              {l.parent && <span className="plan-rsrc-parent">{l.parent + " › "}</span>}
              {l.milestone ? "◆ " : ""}
              {l.name}
            </div>
          );
        })}
      </div>
      <div className="plan-divider" title="Drag to resize" onPointerDown={startDivider} />
      <div className="plan-pane-chart" ref={right}>
        <GanttChart
          tasks={grouped.rows}
          config={chartConfig}
          zoom={props.zoom}
          dayWidth={props.dayWidth}
          today={props.today}
          startISO={props.startISO}
          totalDays={props.totalDays}
          selectedIds={selectedIds}
          readOnly
          conflictRanges={grouped.conflicts}
          onSelect={setSelected}
        />
      </div>
    </div>
  );
}
