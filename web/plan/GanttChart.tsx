// The plan's chart pane: one bar per task on a day grid, dragged to move a
// task or change its length, with arrows from predecessors.
import { useEffect, useMemo, useRef, useState } from "react";
import { buildAxis, linkPath, linksInWindow, rowLinks, rowSpans, spanOf, type RowSpan } from "./chartGeometry";
import { addDays, countWorkdays, daysBetween, makeWorkdayTest } from "./dates";
import { HEADER_HEIGHT, ROW_HEIGHT } from "./layout";
import type { ConflictRange } from "./resources";
import type { PlanConfig, PlanZoom, ScheduledTask } from "./types";

export interface GanttChartProps {
  tasks: ScheduledTask[];
  config: PlanConfig;
  zoom: PlanZoom;
  dayWidth: number;
  today: string;
  startISO: string;
  totalDays: number;
  selectedIds: ReadonlySet<number>;
  highlightIds?: ReadonlySet<number>;
  readOnly?: boolean;
  conflictRanges?: ConflictRange[];
  onSelect?: (id: number) => void;
  onEditTask?: (id: number, changes: { start?: string; days?: number }) => void;
  /** Rows outside this range get no shapes (large plans); links are kept where they cross it. */
  rowWindow?: { first: number; last: number };
}

interface Drag {
  id: number;
  mode: "move" | "l" | "r";
  x0: number;
  start: string;
  end: string;
  days: number;
  shift: number;
}

/** The dragged values of a row, as the chart draws them while the pointer moves. */
function dragged(d: Drag, isWorkday: ReturnType<typeof makeWorkdayTest>): { start: string; days: number } {
  if (d.mode === "move") return { start: addDays(d.start, d.shift), days: d.days };
  if (d.mode === "r") return { start: d.start, days: Math.max(1, countWorkdays(d.start, addDays(d.end, d.shift), isWorkday)) };
  const start = addDays(d.start, d.shift);
  return { start, days: Math.max(1, countWorkdays(start, d.end, isWorkday)) };
}

export function GanttChart(props: GanttChartProps) {
  const { tasks, config, zoom, dayWidth, today, startISO, totalDays } = props;
  const isWorkday = useMemo(() => makeWorkdayTest(config.workdays, config.holidays), [config.workdays, config.holidays]);
  const holidaySet = useMemo(() => new Set(config.holidays), [config.holidays]);
  const axis = useMemo(
    () => buildAxis(startISO, totalDays, dayWidth, zoom, isWorkday, holidaySet),
    [startISO, totalDays, dayWidth, zoom, isWorkday, holidaySet],
  );
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  dragRef.current = drag;
  const onEditRef = useRef(props.onEditTask);
  onEditRef.current = props.onEditTask;

  const dragging = drag !== null;
  useEffect(() => {
    if (!dragging) return;
    const move = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const shift = Math.round((e.clientX - d.x0) / dayWidth);
      if (shift !== d.shift) setDrag({ ...d, shift });
    };
    const up = () => {
      const d = dragRef.current;
      setDrag(null);
      if (!d || d.shift === 0) return;
      const v = dragged(d, isWorkday);
      if (d.mode === "move") onEditRef.current?.(d.id, { start: v.start });
      else if (d.mode === "r") onEditRef.current?.(d.id, { days: v.days });
      else onEditRef.current?.(d.id, { start: v.start, days: v.days });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
    };
  }, [dragging, dayWidth, isWorkday]);

  const width = totalDays * dayWidth;
  const height = Math.max(ROW_HEIGHT, ROW_HEIGHT * tasks.length);
  const x = (date: string) => daysBetween(startISO, date) * dayWidth;
  const todayX = x(today);
  const showToday = todayX >= 0 && todayX <= width;
  const selected = props.selectedIds;
  const highlighted = props.highlightIds ?? new Set<number>();

  const first = props.rowWindow?.first ?? 0;
  const last = Math.min(props.rowWindow?.last ?? tasks.length, tasks.length);
  // Spans are kept per row until the axis changes, so a keystroke measures only the rows it moved.
  const spans = useMemo(() => rowSpans(startISO, dayWidth, isWorkday), [startISO, dayWidth, isWorkday]);
  const spanAt = (t: ScheduledTask): RowSpan =>
    drag?.id === t.id && !t.isSummary && !t.isMilestone
      ? (() => {
          const v = dragged(drag, isWorkday);
          return spanOf(v.start, t, startISO, dayWidth, isWorkday, v.days);
        })()
      : spans(t);
  const rowY = (i: number) => ROW_HEIGHT * i + ROW_HEIGHT / 2;

  const shapes = [];
  for (let i = first; i < last; i++) {
    const t = tasks[i];
    const y = rowY(i);
    const { left, right } = spanAt(t);
    const press = (mode: Drag["mode"] | null) => (e: React.PointerEvent) => {
      if (e.button !== 0) return;
      e.stopPropagation();
      e.preventDefault();
      props.onSelect?.(t.id);
      if (!mode || props.readOnly || t.isSummary || t.isMilestone) return;
      setDrag({ id: t.id, mode, x0: e.clientX, start: t.computedStart, end: t.computedEnd, days: t.days ?? 1, shift: 0 });
    };
    if (t.isMilestone) {
      const cx = (left + right) / 2;
      shapes.push(
        <path key={t.id} className="plan-milestone" d={`M${cx},${y - 7} L${cx + 7},${y} L${cx},${y + 7} L${cx - 7},${y} Z`} onPointerDown={press(null)} />,
      );
      continue;
    }
    if (t.isSummary) {
      const top = y - 3;
      shapes.push(
        <path
          key={t.id}
          className="plan-summary"
          d={`M${left},${top} H${right} V${top + 8} L${right - 5},${top + 6} H${left + 5} L${left},${top + 8} Z`}
          onPointerDown={press(null)}
        />,
      );
      continue;
    }
    const isDragged = drag?.id === t.id;
    const w = right - left;
    const pct = Math.min(100, Math.max(0, t.percent));
    const fill = Math.round((w * pct) / 100);
    const pctLabel = config.view.pct !== false && pct > 0 && pct < 100;
    shapes.push(
      <g key={t.id} className={"plan-bar-g" + (isDragged ? " dragging" : "")} data-task-id={t.id}>
        <rect className={"plan-bar plan-bar-" + t.status} x={left} y={y - 8} width={w} height={16} rx={4} onPointerDown={press("move")} />
        {fill > 0 && <rect className="plan-bar-fill" x={left} y={y - 8} width={fill} height={16} rx={4} fill="url(#planFillGrad)" />}
        {!props.readOnly && (
          <>
            <rect className="plan-bar-handle" x={left} y={y - 8} width={6} height={16} onPointerDown={press("l")} />
            <rect className="plan-bar-handle" x={right - 6} y={y - 8} width={6} height={16} onPointerDown={press("r")} />
          </>
        )}
        {pctLabel && <text className="plan-bar-label" x={right + 6} y={y + 4}>{pct}%</text>}
        {config.view.res === true && t.resource && (
          <text className="plan-bar-res" x={right + (pctLabel ? 36 : 6)} y={y + 4}>{t.resource}</text>
        )}
      </g>,
    );
  }

  // Which rows the links join changes only with the rows' order or the dependencies, not with a cell edit.
  const ids = tasks.map((t) => t.id);
  const joined = useRef<ReturnType<typeof rowLinks> | undefined>(undefined);
  joined.current = rowLinks(ids, config.deps, joined.current);
  const links: { key: string; d: string; active: boolean }[] = [];
  if (config.view.links !== false) {
    for (const l of linksInWindow(joined.current.links, first, last)) {
      const from = spanAt(tasks[l.from]);
      const to = spanAt(tasks[l.to]);
      const dep = l.dep;
      const a = dep.type === "FS" || dep.type === "FF" ? from.right : from.left;
      const toLeft = dep.type === "FS" || dep.type === "SS";
      const c = toLeft ? to.left : to.right;
      links.push({ key: `${dep.on}-${l.toId}-${dep.type}`, d: linkPath(a, rowY(l.from), c, rowY(l.to), toLeft), active: selected.has(l.toId) || selected.has(dep.on) });
    }
    links.sort((p, q) => Number(p.active) - Number(q.active));
  }

  return (
    <div className="plan-gantt" style={{ width }}>
      <svg className="plan-gantt-header" width={width} height={HEADER_HEIGHT}>
        {axis.weekends.map((wx) => <rect key={"w" + wx} className="plan-weekend" x={wx} y={23} width={dayWidth} height={23} />)}
        {axis.holidays.map((hx) => <rect key={"h" + hx} className="plan-holiday" x={hx} y={23} width={dayWidth} height={23} />)}
        {axis.months.map((m) => (
          <g key={m.x}>
            <line className="plan-grid strong" x1={m.x} x2={m.x} y1={0} y2={HEADER_HEIGHT} />
            <text className="plan-axis-month" x={m.x + 6} y={zoom === "month" ? 28 : 15}>{m.label}</text>
          </g>
        ))}
        {axis.ticks.map((t) => <text key={t.x} className="plan-axis-tick" x={t.x + 3} y={39}>{t.label}</text>)}
        <line className="plan-grid strong" x1={0} x2={width} y1={45.5} y2={45.5} />
        {showToday && <path className="plan-today-mark" d={`M${todayX - 4},45 L${todayX + 4},45 L${todayX},40 Z`} />}
      </svg>
      <svg className="plan-gantt-body" width={width} height={height}>
        <defs>
          <linearGradient id="planFillGrad" x1="0" x2="1" y1="0" y2="0">
            <stop offset="0" stopColor="#5BA0E8" />
            <stop offset="1" stopColor="#0C447C" />
          </linearGradient>
          <marker id="planDepArrow" className="plan-dep-arrow" markerWidth={7} markerHeight={7} refX={5} refY={3} orient="auto">
            <path d="M0,0 L5,3 L0,6 Z" />
          </marker>
          <marker id="planDepArrowA" className="plan-dep-arrow-a" markerWidth={8} markerHeight={8} refX={5} refY={3} orient="auto">
            <path d="M0,0 L5,3 L0,6 Z" />
          </marker>
          <pattern id="planConflict" width={6} height={6} patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
            <rect width={6} height={6} fill="rgba(226,80,74,0.18)" />
            <line x1={0} y1={0} x2={0} y2={6} stroke="#E2504A" strokeWidth={1.4} />
          </pattern>
        </defs>
        {/* Lists of only what is drawn: React then compares a few elements per change, not one per row. */}
        {tasks.flatMap((t, i) =>
          highlighted.has(t.id) && !selected.has(t.id) && i >= first && i < last ? [<rect key={"p" + t.id} className="plan-row-predhi" x={0} y={i * ROW_HEIGHT} width={width} height={ROW_HEIGHT} />] : [],
        )}
        {tasks.flatMap((t, i) =>
          selected.has(t.id) ? [<rect key={"s" + t.id} className="plan-row-selected" x={0} y={i * ROW_HEIGHT} width={width} height={ROW_HEIGHT} />] : [],
        )}
        {axis.weekends.map((wx) => <rect key={"w" + wx} className="plan-weekend" x={wx} y={0} width={dayWidth} height={height} />)}
        {axis.holidays.map((hx) => <rect key={"h" + hx} className="plan-holiday" x={hx} y={0} width={dayWidth} height={height} />)}
        {zoom !== "month" && axis.ticks.map((t) => <line key={"t" + t.x} className="plan-grid" x1={t.x} x2={t.x} y1={0} y2={height} />)}
        {axis.months.map((m) => <line key={"m" + m.x} className="plan-grid strong" x1={m.x} x2={m.x} y1={0} y2={height} />)}
        {showToday && <line className="plan-today-line" x1={todayX} x2={todayX} y1={0} y2={height} />}
        {shapes}
        <g className="plan-deps">
          {links.map((l) => (
            <path key={l.key} className={"plan-dep-link" + (l.active ? " active" : "")} d={l.d} markerEnd={l.active ? "url(#planDepArrowA)" : "url(#planDepArrow)"} />
          ))}
        </g>
        {(props.conflictRanges ?? []).map((c, i) => (
          <rect
            key={"c" + i}
            className="plan-conflict-rect"
            x={x(c.s)}
            y={c.row * ROW_HEIGHT + 7}
            width={(daysBetween(c.s, c.e) + 1) * dayWidth}
            height={18}
            fill="url(#planConflict)"
          />
        ))}
      </svg>
    </div>
  );
}
