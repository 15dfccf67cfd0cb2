// The page bench/plan.mjs drives: the real plan view over a note held as the shell holds it, and the
// pieces of one edit timed by themselves.
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import "../../web/styles/index.css";
import { parsePlanDocument, writePlanDocument } from "../../web/plan/document";
import { PlanView } from "../../web/plan/PlanView";
import { schedulePlan } from "../../web/plan/schedule";

declare global {
  interface Window {
    benchOpen(note: string): Promise<number>;
    benchPieces(note: string, runs: number): { parse: number; schedule: number; write: number };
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
  return { parse: median(parse), schedule: median(schedule), write: median(write) };
};

void setNote;
