// The page bench/plan.mjs drives: the real plan view over a note held as the shell holds it, and the
// pieces of one edit timed by themselves.
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "../../web/styles/index.css";
import { parsePlanDocument, writePlanDocument, writePlanRowEdit } from "../../web/plan/document";
import { PlanView } from "../../web/plan/PlanView";
import { schedulePlan } from "../../web/plan/schedule";

declare global {
  interface Window {
    benchOpen(note: string): Promise<number>;
    benchPieces(note: string, runs: number): { parse: number; schedule: number; write: number; rowWrite: number; reschedule: number };
  }
}

let setNote: (t: string) => void = () => {};

function Host(props: { initial: string }) {
  const [content, setContent] = useState(props.initial);
  setNote = setContent;
  return <PlanView content={content} onChange={setContent} />;
}

const root = createRoot(document.getElementById("root")!);
const frame = () => new Promise<void>((r) => requestAnimationFrame(() => setTimeout(r, 0)));

window.benchOpen = async (note) => {
  flushSync(() => root.render(null));
  await frame();
  const t0 = performance.now();
  flushSync(() => root.render(<Host key={Math.random()} initial={note} />));
  await frame();
  return performance.now() - t0;
};

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

window.benchPieces = (note, runs) => {
  const parse: number[] = [];
  const schedule: number[] = [];
  const write: number[] = [];
  for (let i = 0; i < runs; i++) {
    let t = performance.now();
    const doc = parsePlanDocument(note);
    parse.push(performance.now() - t);
    if (!doc.ok) throw new Error(doc.error);
    t = performance.now();
    schedulePlan(doc.tasks, doc.config, "2026-01-05");
    schedule.push(performance.now() - t);
    t = performance.now();
    writePlanDocument(note, doc, doc.tasks, doc.config, doc.details);
    write.push(performance.now() - t);
  }
  // What a keystroke in a Days cell does: its row written back with the plan it leaves, and the rows it
  // reaches placed again. The first write lays the table out, as the first keystroke in the view does.
  const rowWrite: number[] = [];
  const reschedule: number[] = [];
  let doc = parsePlanDocument(note);
  if (!doc.ok) throw new Error(doc.error);
  let text = writePlanDocument(note, doc, doc.tasks, doc.config, doc.details);
  doc = parsePlanDocument(text);
  if (!doc.ok) throw new Error(doc.error);
  let placed = schedulePlan(doc.tasks, doc.config, "2026-01-05");
  const mid = doc.tasks.findIndex((t) => t.days !== null && t.id >= doc.tasks.length / 2);
  for (let i = 0; i < runs * 2; i++) {
    const tasks = doc.tasks.map((t, k) => (k === mid ? { ...t, days: i % 2 ? 3 : 37 } : t));
    let t = performance.now();
    const out = writePlanRowEdit(text, doc, tasks);
    const next = out.doc ?? parsePlanDocument(out.text);
    rowWrite.push(performance.now() - t);
    if (!next.ok) throw new Error(next.error);
    t = performance.now();
    placed = schedulePlan(next.tasks, next.config, "2026-01-05", placed);
    reschedule.push(performance.now() - t);
    text = out.text;
    doc = next;
  }
  return { parse: median(parse), schedule: median(schedule), write: median(write), rowWrite: median(rowWrite), reschedule: median(reschedule) };
};

void setNote;
