import { IconClipboard, IconCopy, IconIndentDecrease, IconIndentIncrease, IconPlus, IconRowInsertBottom, IconTrash } from "@tabler/icons-react";
import "../styles/plan.css";
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { applyCellEdit, applyDrag, applyPredecessorEdit, type CellField } from "./cellEdits";
import { todayIso } from "./dates";
import { parsePlanDocument, writePlanDocument, writePlanRowEdit } from "./document";
import {
  addSubtask,
  addTaskAfter,
  addTaskBefore,
  copyRows,
  deleteTask,
  indentTask,
  outdentTask,
  pasteRows,
  renumberTasks,
} from "./edits";
import { GanttChart } from "./GanttChart";
import { applyHolidayProfile, listHolidayProfiles, matchHolidayProfile, type HolidayProfile } from "./holidays";
import { columnDef, DAY_WIDTH, fullColumnOrder, planStartOr, planTimeline, todayScrollLeft, visibleRows } from "./layout";
import { planClipboard, setPlanClipboard } from "./planClipboard";
import { PlanTable } from "./PlanTable";
import { PlanToolbar, type PlanMode } from "./PlanToolbar";
import { ResourceView } from "./ResourceView";
import { schedulePlan, type Schedule } from "./schedule";
import { TaskDetailsDialog } from "./TaskDetailsDialog";
import { emptyNotes, notesAreEmpty, type NotesMap, type PlanDocument, type PlanConfig, type PlanState, type PlanTask, type PlanViewSettings, type PlanZoom } from "./types";
import { usePaneSync } from "./usePaneSync";
import { useRowWindow } from "./useRowWindow";

export interface PlanViewProps {
  content: string;
  onChange: (text: string) => void;
  onSwitchToSource?: () => void;
  onModeChange?: (mode: PlanMode) => void;
  fileActions?: ReactNode;
}

const TOAST_MS = 2200;
const plural = (n: number, word: string) => n + " " + word + (n === 1 ? "" : "s");
const isTextField = (t: EventTarget | null) => t instanceof HTMLElement && !!t.closest("input, textarea");

/** The note read as a plan, once per text: the view and its handlers all ask for the same text. */
let lastRead: { text: string; doc: PlanDocument } | null = null;
function readPlan(text: string): PlanDocument {
  if (lastRead?.text !== text) lastRead = { text, doc: parsePlanDocument(text) };
  return lastRead.doc;
}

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
  const { onChange, onModeChange } = props;
  const doc = readPlan(props.content);
  const plan = doc.ok ? doc : null;
  const [today] = useState(() => todayIso());
  const [refresh, setRefresh] = useState(0);
  const config = plan!.config;
  // Each schedule starts from the one before, so a keystroke places again only the rows it reaches.
  // Refresh works the plan out from scratch on purpose.
  const lastSchedule = useRef<{ schedule: Schedule; refresh: number } | null>(null);
  const schedule = useMemo(() => {
    const previous = lastSchedule.current?.refresh === refresh ? lastSchedule.current.schedule : undefined;
    const next = schedulePlan(plan!.tasks, config, today, previous);
    lastSchedule.current = { schedule: next, refresh };
    return next;
  }, [plan, config, today, refresh]);
  const [mode, setMode] = useState<PlanMode>("tasks");
  const [zoom, setZoom] = useState<PlanZoom>(config.view.zoom);
  const [selection, setSelection] = useState<{ ids: number[]; anchor: number | null }>({ ids: [], anchor: null });
  const [cols, setCols] = useState<Record<string, number>>(() => ({ ...(config.view.cols ?? {}) }));
  // The end of a drag is handled by the closure made when it began; the widths it writes are read here.
  const colsNow = useRef(cols);
  const extraLabels = useMemo(
    () => Object.fromEntries(plan!.extraColumns.filter((c) => c.shown).map((c) => [c.key, c.name])),
    [plan],
  );
  const [storedOrder, setStoredOrder] = useState(() => config.view.colOrder);
  const colOrder = useMemo(() => fullColumnOrder(storedOrder, Object.keys(extraLabels)), [storedOrder, extraLabels]);
  const hidden = useMemo(() => new Set((config.view.hidden ?? []).filter((k) => k !== "task")), [config.view.hidden]);
  const [taskW, setTaskW] = useState(() => config.view.taskW || 480);
  const [highlight, setHighlight] = useState("orange");
  const [cycleMessage, setCycleMessage] = useState<string | null>(null);
  const [toast, setToast] = useState<{ text: string; n: number } | null>(null);
  const [predHi, setPredHi] = useState<number[]>([]);
  const [rowMenu, setRowMenu] = useState<{ id: number; x: number; y: number } | null>(null);
  const [details, setDetails] = useState<number | null>(null);
  const [profiles, setProfiles] = useState<HolidayProfile[]>(() => listHolidayProfiles());
  const tablePane = useRef<HTMLDivElement>(null);
  const chartPane = useRef<HTMLDivElement>(null);
  usePaneSync(tablePane, chartPane, mode);

  const contentRef = useRef(props.content);
  contentRef.current = props.content;

  const say = useCallback((text: string) => setToast((t) => ({ text, n: (t?.n ?? 0) + 1 })), []);
  useEffect(() => {
    if (!toast) return;
    const timer = setTimeout(() => setToast(null), TOAST_MS);
    return () => clearTimeout(timer);
  }, [toast]);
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

  /** Every edit ends here: the whole plan goes back into the note's text. */
  const write = useCallback(
    (tasks: readonly PlanTask[], next?: PlanConfig, notes?: NotesMap) => {
      const current = readPlan(contentRef.current);
      if (!current.ok) return;
      let cfg = next ?? current.config;
      if (!cfg.start) cfg = { ...cfg, start: today };
      let text: string;
      try {
        if (cfg === current.config && (notes === undefined || notes === current.details)) {
          // A cell edit: the plan the note now holds comes with the text, so a large plan is not read again.
          const out = writePlanRowEdit(contentRef.current, current, tasks);
          text = out.text;
          if (out.doc) lastRead = { text, doc: out.doc };
        } else text = writePlanDocument(contentRef.current, current, tasks, cfg, notes ?? current.details);
      } catch (e) {
        setToast((t) => ({ text: e instanceof Error ? e.message : String(e), n: (t?.n ?? 0) + 1 }));
        return;
      }
      contentRef.current = text;
      onChange(text);
    },
    [onChange, today],
  );
  const current = (): { state: PlanState; notes: NotesMap } | null => {
    const d = readPlan(contentRef.current);
    return d.ok ? { state: { tasks: d.tasks, config: d.config }, notes: d.details } : null;
  };
  const writeView = (patch: Partial<PlanViewSettings>) => {
    const c = current();
    if (!c) return;
    const view: PlanViewSettings = { ...c.state.config.view, ...patch };
    for (const k of Object.keys(view) as (keyof PlanViewSettings)[]) if (view[k] === undefined) delete view[k];
    write(c.state.tasks, { ...c.state.config, view });
  };

  /** A structural edit: renumber, write, then select by position (row p has id p + 1 afterwards). */
  const structural = (op: (s: PlanState) => PlanState | { state: PlanState; select: number | null }) => {
    const c = current();
    if (!c) return;
    const out = op(c.state);
    const next = "select" in out ? out.state : out;
    const select = "select" in out ? out.select : null;
    const renumbered = renumberTasks(next, c.notes);
    write(renumbered.state.tasks, renumbered.state.config, renumbered.notes);
    setSelection(select === null || select < 0 ? { ids: [], anchor: null } : { ids: [select + 1], anchor: select + 1 });
  };
  const newRowAt = (s: PlanState, before: PlanState) => {
    const oldIds = new Set(before.tasks.map((t) => t.id));
    return s.tasks.findIndex((t) => !oldIds.has(t.id));
  };
  const selectedInOrder = () => plan!.tasks.filter((t) => selection.ids.includes(t.id)).map((t) => t.id);
  const lastSelected = () => {
    const ids = selectedInOrder();
    return ids.length ? ids[ids.length - 1] : null;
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
    setSelection({ ids: positions.map((p) => p + 1), anchor: positions[positions.length - 1] + 1 });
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
  const setColour = (colour: string | null) => {
    const ids = selectedInOrder();
    const c = current();
    if (!ids.length || !c) return;
    const colors = { ...(c.state.config.view.colors ?? {}) };
    for (const id of ids) {
      if (colour) colors[id] = colour;
      else delete colors[id];
    }
    if (colour) setHighlight(colour);
    writeView({ colors: Object.keys(colors).length ? colors : undefined });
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
    setCycleMessage(r.message);
    write(r.state.tasks, r.state.config);
    return r.shown;
  };
  const onDrag = (id: number, change: { start?: string; days?: number }) => {
    const c = current();
    if (!c) return;
    const s = applyDrag(c.state, id, change);
    write(s.tasks, s.config);
  };
  const onSelect = (id: number, e: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }) => {
    setSelection((sel) => {
      if (e.shiftKey && sel.anchor !== null) {
        const order = plan!.tasks.map((t) => t.id);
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

  const selectedSet = useMemo(() => new Set(selection.ids), [selection.ids]);
  const colors = config.view.colors ?? {};
  const shared = (() => {
    const cs = selection.ids.map((id) => colors[id] ?? "");
    return cs.every((c) => c === cs[0]) ? cs[0] ?? "" : null;
  })();
  const warnings = [...plan!.warnings, ...schedule.warnings, ...(cycleMessage ? [cycleMessage] : [])];
  const detailIds = useMemo(() => new Set(Object.keys(plan!.details).map(Number)), [plan]);
  const detailTask = details === null ? undefined : plan!.tasks.find((t) => t.id === details);

  return (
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
        onAdd={() => addAfter(lastSelected())}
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
          setRefresh((n) => n + 1);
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
              onSelect={onSelect}
              onAddAfter={(id) => addAfter(id)}
              onRowMenu={(id, x, y) => {
                if (!selection.ids.includes(id)) setSelection({ ids: [id], anchor: id });
                setRowMenu({ id, x, y });
              }}
              onEdit={onEdit}
              onEditPredecessor={onEditPredecessor}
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
              onSelect={(id) => setSelection({ ids: [id], anchor: id })}
              onEditTask={onDrag}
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
        <RowMenu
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
          notes={plan!.details[detailTask.id] ?? emptyNotes()}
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
  );
}

function defaultWidth(key: string, extraLabels: Record<string, string>): number {
  return columnDef(key, extraLabels).width;
}

function RowMenu(p: {
  x: number;
  y: number;
  count: number;
  canPaste: boolean;
  onClose: () => void;
  onAbove: () => void;
  onBelow: () => void;
  onIndent: () => void;
  onOutdent: () => void;
  onCopy: () => void;
  onPaste: () => void;
  onDelete: () => void;
}) {
  const ref = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: p.x, top: p.y });
  const close = useRef(p.onClose);
  close.current = p.onClose;
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setPos({
      left: Math.max(8, Math.min(p.x, window.innerWidth - el.offsetWidth - 8)),
      top: Math.max(8, Math.min(p.y, window.innerHeight - el.offsetHeight - 8)),
    });
    const esc = (e: KeyboardEvent) => e.key === "Escape" && close.current();
    window.addEventListener("keydown", esc);
    return () => window.removeEventListener("keydown", esc);
  }, [p.x, p.y]);
  const item = (Icon: typeof IconPlus, label: string, act: () => void, extra: { disabled?: boolean; danger?: boolean } = {}) => (
    <button
      type="button"
      className={"plan-menu-item" + (extra.danger ? " danger" : "")}
      disabled={extra.disabled}
      onClick={() => {
        p.onClose();
        act();
      }}
    >
      <Icon size={14} /> {label}
    </button>
  );
  const suffix = p.count > 1 ? " " + p.count + " rows" : "";
  return (
    <>
      <div
        className="plan-menu-backdrop"
        onPointerDown={p.onClose}
        onContextMenu={(e) => {
          e.preventDefault();
          p.onClose();
        }}
      />
      <div ref={ref} className="plan-menu plan-row-menu" role="menu" style={{ position: "fixed", left: pos.left, top: pos.top }}>
        {item(IconPlus, "Insert above", p.onAbove)}
        {item(IconRowInsertBottom, "Insert below", p.onBelow)}
        <div className="plan-menu-sep" />
        {item(IconIndentIncrease, "Indent", p.onIndent)}
        {item(IconIndentDecrease, "Outdent", p.onOutdent)}
        <div className="plan-menu-sep" />
        {item(IconCopy, "Copy" + suffix, p.onCopy)}
        {item(IconClipboard, "Paste", p.onPaste, { disabled: !p.canPaste })}
        <div className="plan-menu-sep" />
        {item(IconTrash, "Delete" + suffix, p.onDelete, { danger: true })}
      </div>
    </>
  );
}

