// A project plan note shown as a table beside a chart. The note's text stays
// the one truth: every edit writes it back, and the view reads it again.
import "../styles/plan.css";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { GanttChart } from "./GanttChart";
import { applyHolidayProfile, listHolidayProfiles, matchHolidayProfile, type HolidayProfile } from "./holidays";
import { columnDef, DAY_WIDTH, fullColumnOrder, planStartOr, planTimeline, todayScrollLeft, visibleRows } from "./layout";
import { planClipboard } from "./planClipboard";
import { PlanRowMenu } from "./PlanRowMenu";
import { PlanTable } from "./PlanTable";
import { PlanToolbar, type PlanMode } from "./PlanToolbar";
import { ResourceView } from "./ResourceView";
import { TaskDetailsDialog } from "./TaskDetailsDialog";
import { emptyNotes, notesAreEmpty, type PlanZoom } from "./types";
import { usePaneSync } from "./usePaneSync";
import { plural, usePlanEdits } from "./usePlanEdits";
import { readPlan, usePlanDocument } from "./usePlanDocument";
import { OutsideEdits } from "./DraftField";
import { usePlanSelection } from "./usePlanSelection";
import { useRowWindow } from "./useRowWindow";
import { useToast } from "./useToast";

export interface PlanViewProps {
  content: string;
  onChange: (text: string) => void;
  onSwitchToSource?: () => void;
  onModeChange?: (mode: PlanMode) => void;
  /** The mode to open in: the one this note's view last had, when the view is built again. */
  initialMode?: PlanMode;
  fileActions?: ReactNode;
}

const isTextField = (t: EventTarget | null) => t instanceof HTMLElement && !!t.closest("input, textarea");

export function PlanView(props: PlanViewProps) {
  const parsed = readPlan(props.content);
  if (!parsed.ok) {
    return (
      <div className="plan-view plan-unreadable">
        <p>Can't open as a plan: {parsed.error}</p>
        {props.onSwitchToSource && (
          <button type="button" className="plan-btn" onClick={props.onSwitchToSource}>
            Edit the source
          </button>
        )}
      </div>
    );
  }
  return <ReadablePlanView {...props} />;
}

function ReadablePlanView(props: PlanViewProps) {
  const { onModeChange } = props;
  const { toast, say } = useToast();
  const doc = usePlanDocument(props.content, props.onChange, say);
  const { plan, config, schedule, today, write, current, writeView } = doc;
  const sel = usePlanSelection(plan.tasks);
  const { selection, selectedIds: selectedSet, select } = sel;
  const [cycleMessage, setCycleMessage] = useState<string | null>(null);
  const edits = usePlanEdits(doc, sel, say, setCycleMessage);
  const { addAfter, addBefore, addSub, indent, outdent, remove, copy, paste } = edits;

  const [mode, setMode] = useState<PlanMode>(props.initialMode ?? "tasks");
  const [zoom, setZoom] = useState<PlanZoom>(config.view.zoom);
  const [cols, setCols] = useState<Record<string, number>>(() => ({ ...(config.view.cols ?? {}) }));
  // The end of a drag is handled by the closure made when it began; the widths it writes are read here.
  const colsNow = useRef(cols);
  const extraLabels = useMemo(
    () => Object.fromEntries(plan.extraColumns.filter((c) => c.shown).map((c) => [c.key, c.name])),
    [plan],
  );
  const [storedOrder, setStoredOrder] = useState(() => config.view.colOrder);
  const colOrder = useMemo(() => fullColumnOrder(storedOrder, Object.keys(extraLabels)), [storedOrder, extraLabels]);
  const hidden = useMemo(() => new Set((config.view.hidden ?? []).filter((k) => k !== "task")), [config.view.hidden]);
  const [taskW, setTaskW] = useState(() => config.view.taskW || 480);
  const [highlight, setHighlight] = useState("orange");
  const [predHi, setPredHi] = useState<number[]>([]);
  const [rowMenu, setRowMenu] = useState<{ id: number; x: number; y: number } | null>(null);
  const [details, setDetails] = useState<number | null>(null);
  const [profiles, setProfiles] = useState<HolidayProfile[]>(() => listHolidayProfiles());
  const tablePane = useRef<HTMLDivElement>(null);
  const chartPane = useRef<HTMLDivElement>(null);
  usePaneSync(tablePane, chartPane, mode);

  // Reported when the mode changes, not when the shell hands a new callback.
  const modeReport = useRef(onModeChange);
  modeReport.current = onModeChange;
  useEffect(() => {
    modeReport.current?.(mode);
  }, [mode]);

  const dayWidth = DAY_WIDTH[zoom];
  const visible = useMemo(() => visibleRows(schedule.tasks, config.view.collapsed), [schedule, config.view.collapsed]);
  const rowWindow = useRowWindow(chartPane, visible.length, mode === "tasks");
  const timeline = useMemo(
    () => planTimeline(schedule.tasks, planStartOr(config, today), today, zoom),
    [schedule, config, today, zoom],
  );

  const scrollToToday = useCallback(() => {
    const pane = chartPane.current;
    if (pane) pane.scrollLeft = todayScrollLeft(timeline, today, dayWidth, pane.clientWidth);
  }, [timeline, today, dayWidth]);
  const scrolledOnce = useRef(false);
  useEffect(() => {
    if (scrolledOnce.current) return;
    scrolledOnce.current = true;
    scrollToToday();
  }, [scrollToToday]);

  const setColour = (colour: string | null) => {
    if (edits.colourRows(colour) && colour) setHighlight(colour);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    const ctrl = e.ctrlKey || e.metaKey;
    if (ctrl && e.key.toLowerCase() === "s") {
      if (e.defaultPrevented) return;
      e.preventDefault();
      window.dispatchEvent(new CustomEvent("zudoze-save", { detail: { shift: e.shiftKey } }));
      return;
    }
    if (mode !== "tasks" || isTextField(e.target) || details !== null) return;
    if (ctrl && e.key.toLowerCase() === "c" && selection.ids.length) {
      e.preventDefault();
      copy();
    } else if (ctrl && e.key.toLowerCase() === "v") {
      e.preventDefault();
      paste();
    } else if (e.key === "Delete" && selection.ids.length) {
      e.preventDefault();
      remove();
    }
  };

  const startDivider = (e: React.PointerEvent) => {
    e.preventDefault();
    const x0 = e.clientX;
    const w0 = taskW;
    let w = w0;
    const move = (m: PointerEvent) => {
      w = Math.min(900, Math.max(220, w0 + m.clientX - x0));
      setTaskW(w);
    };
    const up = () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      if (w !== w0) writeView({ taskW: Math.round(w) });
    };
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
  };

  const colors = config.view.colors ?? {};
  const shared = (() => {
    const cs = selection.ids.map((id) => colors[id] ?? "");
    return cs.every((c) => c === cs[0]) ? cs[0] ?? "" : null;
  })();
  const warnings = [...plan.warnings, ...schedule.warnings, ...(cycleMessage ? [cycleMessage] : [])];
  const detailIds = useMemo(() => new Set(Object.keys(plan.details).map(Number)), [plan]);
  const detailTask = details === null ? undefined : plan.tasks.find((t) => t.id === details);

  return (
    <OutsideEdits.Provider value={doc.outsideEdits}>
    <div className="plan-view" tabIndex={-1} onKeyDown={onKeyDown}>
      <PlanToolbar
        fileActions={props.fileActions}
        mode={mode}
        zoom={zoom}
        hasSelection={selection.ids.length > 0}
        highlight={highlight}
        sharedColour={shared}
        view={config.view}
        profiles={profiles}
        currentProfile={matchHolidayProfile(config)}
        colOrder={colOrder}
        extraLabels={extraLabels}
        hidden={hidden}
        onAdd={() => addAfter(sel.lastSelected())}
        onAddSubtask={addSub}
        onOutdent={outdent}
        onIndent={indent}
        onCopy={copy}
        onPaste={paste}
        onDelete={remove}
        onHighlight={setColour}
        onZoom={(z) => {
          setZoom(z);
          if (z !== config.view.zoom) writeView({ zoom: z });
        }}
        onToday={() => {
          scrollToToday();
          say("Jumped to today");
        }}
        onRefresh={() => {
          doc.refresh();
          setProfiles(listHolidayProfiles());
          say("Refreshed");
        }}
        onProfile={(p) => {
          const c = current();
          if (!c) return;
          if (p) {
            write(c.state.tasks, applyHolidayProfile(c.state.config, p));
            say("Holidays: " + p.name + ", " + plural(p.holidays.length, "day"));
          } else {
            write(c.state.tasks, { ...c.state.config, holidays: [] });
            say("Holidays cleared. Only working days apply");
          }
        }}
        onToggleColumn={(k) => {
          if (k === "task") return;
          const next = new Set(hidden);
          if (next.has(k)) next.delete(k);
          else next.add(k);
          writeView({ hidden: next.size ? colOrder.filter((x) => next.has(x)) : undefined });
        }}
        onToggleFlag={(flag) => {
          if (flag === "res") writeView({ res: config.view.res === true ? undefined : true });
          else writeView({ [flag]: config.view[flag] === false ? undefined : false });
        }}
        onMode={setMode}
      />
      {toast && (
        <div key={toast.n} className="plan-toast" role="status">
          {toast.text}
        </div>
      )}
      {warnings.length > 0 && <div className="plan-warnings">⚠ {warnings.join(" · ")}</div>}
      {mode === "tasks" ? (
        <div className="plan-body">
          <div className="plan-pane-task" ref={tablePane} style={{ width: taskW }}>
            <PlanTable
              tasks={visible}
              config={config}
              cols={cols}
              colOrder={colOrder}
              extraLabels={extraLabels}
              hidden={hidden}
              selectedIds={selectedSet}
              highlightIds={new Set(predHi)}
              detailIds={detailIds}
              collapsedIds={new Set(config.view.collapsed ?? [])}
              colors={colors}
              onSelect={sel.onSelect}
              onAddAfter={(id) => addAfter(id)}
              onRowMenu={(id, x, y) => {
                if (!selection.ids.includes(id)) select([id]);
                setRowMenu({ id, x, y });
              }}
              onEdit={edits.onEdit}
              onEditPredecessor={edits.onEditPredecessor}
              onOpenDetails={setDetails}
              onHighlight={setPredHi}
              onToggleCollapse={(id) => {
                const list = config.view.collapsed ?? [];
                const next = list.includes(id) ? list.filter((x) => x !== id) : [...list, id];
                writeView({ collapsed: next.length ? next : undefined });
              }}
              onResize={(key, w) => {
                colsNow.current = { ...colsNow.current, [key]: w };
                setCols(colsNow.current);
              }}
              onResizeEnd={() => {
                const all: Record<string, number> = {};
                for (const k of ["id", ...colOrder]) all[k] = Math.round(colsNow.current[k] ?? defaultWidth(k, extraLabels));
                writeView({ cols: all });
              }}
              rowWindow={rowWindow}
              onReorder={(order) => {
                setStoredOrder(order);
                writeView({ colOrder: order });
              }}
            />
          </div>
          <div className="plan-divider" title="Drag to resize" onPointerDown={startDivider} />
          <div className="plan-pane-chart" ref={chartPane}>
            <GanttChart
              tasks={visible}
              config={config}
              zoom={zoom}
              dayWidth={dayWidth}
              today={today}
              startISO={timeline.startISO}
              totalDays={timeline.totalDays}
              selectedIds={selectedSet}
              highlightIds={new Set(predHi)}
              onSelect={(id) => select([id])}
              onEditTask={edits.onDrag}
              rowWindow={rowWindow}
            />
          </div>
        </div>
      ) : (
        <ResourceView
          tasks={schedule.tasks}
          config={config}
          zoom={zoom}
          dayWidth={dayWidth}
          today={today}
          startISO={timeline.startISO}
          totalDays={timeline.totalDays}
        />
      )}
      {rowMenu && (
        <PlanRowMenu
          {...rowMenu}
          count={selection.ids.length}
          canPaste={planClipboard().length > 0}
          onClose={() => setRowMenu(null)}
          onAbove={() => addBefore(rowMenu.id)}
          onBelow={() => addAfter(rowMenu.id)}
          onIndent={indent}
          onOutdent={outdent}
          onCopy={copy}
          onPaste={paste}
          onDelete={remove}
        />
      )}
      {detailTask && (
        <TaskDetailsDialog
          id={detailTask.id}
          name={detailTask.name}
          notes={plan.details[detailTask.id] ?? emptyNotes()}
          onCommit={(n) => {
            const c = current();
            if (!c) return;
            const notes = { ...c.notes };
            if (notesAreEmpty(n)) delete notes[detailTask.id];
            else notes[detailTask.id] = n;
            if (JSON.stringify(notes) !== JSON.stringify(c.notes)) write(c.state.tasks, c.state.config, notes);
          }}
          onClose={() => setDetails(null)}
        />
      )}
    </div>
    </OutsideEdits.Provider>
  );
}

function defaultWidth(key: string, extraLabels: Record<string, string>): number {
  return columnDef(key, extraLabels).width;
}
