// The note as a plan: read once per text, scheduled from the schedule before, and written back on every edit.
import { useCallback, useMemo, useRef, useState } from "react";
import { todayIso } from "./dates";
import { parsePlanDocument, writePlanDocument, writePlanRowEdit } from "./document";
import { schedulePlan, type Schedule } from "./schedule";
import type { NotesMap, PlanConfig, PlanDocument, PlanState, PlanTask, PlanViewSettings, ReadablePlan } from "./types";

/** The note read as a plan, once per text: the view and its handlers all ask for the same text. */
let lastRead: { text: string; doc: PlanDocument } | null = null;
export function readPlan(text: string): PlanDocument {
  if (lastRead?.text !== text) lastRead = { text, doc: parsePlanDocument(text) };
  return lastRead.doc;
}

export interface PlanDocumentState {
  plan: ReadablePlan;
  config: PlanConfig;
  schedule: Schedule;
  today: string;
  /** Works the plan out from scratch. */
  refresh: () => void;
  /** Every edit ends here: the whole plan goes back into the note's text. */
  write: (tasks: readonly PlanTask[], next?: PlanConfig, notes?: NotesMap) => void;
  /** The plan the note holds now, which a handler made before the last edit may not have been given. */
  current: () => { state: PlanState; notes: NotesMap } | null;
  writeView: (patch: Partial<PlanViewSettings>) => void;
  /** Counts the texts that came from outside the plan (undo, redo, the text editor): rows shift under open fields. */
  outsideEdits: number;
}

// Texts the plan wrote itself and may still be given back, newest last.
const OWN_TEXTS_KEPT = 16;

/** Only for a note that reads as a plan. `say` shows why an edit could not be written. */
export function usePlanDocument(content: string, onChange: (text: string) => void, say: (text: string) => void): PlanDocumentState {
  const plan = readPlan(content) as ReadablePlan;
  const config = plan.config;
  const [today] = useState(() => todayIso());
  const [generation, setGeneration] = useState(0);
  // Each schedule starts from the one before, so a keystroke places again only the rows it reaches.
  // Refresh works the plan out from scratch on purpose.
  const lastSchedule = useRef<{ schedule: Schedule; generation: number } | null>(null);
  const schedule = useMemo(() => {
    const previous = lastSchedule.current?.generation === generation ? lastSchedule.current.schedule : undefined;
    const next = schedulePlan(plan.tasks, config, today, previous);
    lastSchedule.current = { schedule: next, generation };
    return next;
  }, [plan, config, today, generation]);

  const contentRef = useRef(content);
  contentRef.current = content;
  const ownTexts = useRef<string[]>([]);
  const seen = useRef({ content, outside: 0 });
  if (seen.current.content !== content) {
    const own = ownTexts.current.indexOf(content);
    if (own >= 0) ownTexts.current.splice(0, own + 1);
    seen.current = { content, outside: seen.current.outside + (own >= 0 ? 0 : 1) };
  }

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
        say(e instanceof Error ? e.message : String(e));
        return;
      }
      contentRef.current = text;
      ownTexts.current.push(text);
      if (ownTexts.current.length > OWN_TEXTS_KEPT) ownTexts.current.shift();
      onChange(text);
    },
    [onChange, today, say],
  );
  const current = useCallback((): { state: PlanState; notes: NotesMap } | null => {
    const d = readPlan(contentRef.current);
    return d.ok ? { state: { tasks: d.tasks, config: d.config }, notes: d.details } : null;
  }, []);
  const writeView = useCallback(
    (patch: Partial<PlanViewSettings>) => {
      const c = current();
      if (!c) return;
      const view: PlanViewSettings = { ...c.state.config.view, ...patch };
      for (const k of Object.keys(view) as (keyof PlanViewSettings)[]) if (view[k] === undefined) delete view[k];
      write(c.state.tasks, { ...c.state.config, view });
    },
    [current, write],
  );
  const refresh = useCallback(() => setGeneration((n) => n + 1), []);
  return { plan, config, schedule, today, refresh, write, current, writeView, outsideEdits: seen.current.outside };
}
