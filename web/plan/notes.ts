// The per-task notes block: "## id" per task, "### Field" per text.
import { emptyNotes, notesAreEmpty, type NotesMap, type TaskNotes } from "./types";

const FIELD_OF: Record<string, keyof TaskNotes> = {
  description: "description",
  output: "output",
  "acceptance criteria": "acceptance",
  acceptance: "acceptance",
  risk: "risk",
};

const FIELDS: [keyof TaskNotes, string][] = [
  ["description", "Description"],
  ["output", "Output"],
  ["acceptance", "Acceptance Criteria"],
  ["risk", "Risk"],
];

// A typed line that would read back as a heading (or that starts with the
// escape itself) is written with a backslash before it, taken off on reading.
// Files written before the escape hold no such line, so they read as before.
const NEEDS_ESCAPE = /^\s*[#\\]/;
const escapeLine = (line: string) => (NEEDS_ESCAPE.test(line) ? "\\" + line : line);
const unescapeLine = (line: string) => (line.startsWith("\\") && NEEDS_ESCAPE.test(line.slice(1)) ? line.slice(1) : line);

export function parsePlanNotes(body: string): NotesMap {
  const out: NotesMap = {};
  let task: number | null = null;
  let field: keyof TaskNotes | null = null;
  let buffer: string[] = [];
  const flush = () => {
    if (task !== null && field !== null) {
      const rec = (out[task] ??= emptyNotes());
      rec[field] = buffer.join("\n").replace(/^\n+/, "").trimEnd();
    }
    buffer = [];
  };
  for (const line of body.split("\n")) {
    const t = line.trim();
    const taskHead = /^##\s+(\d+)\s*$/.exec(t);
    const fieldHead = /^###\s+(.+)$/.exec(t);
    if (taskHead) {
      flush();
      task = Number(taskHead[1]);
      field = null;
    } else if (fieldHead) {
      flush();
      field = FIELD_OF[fieldHead[1].trim().toLowerCase()] ?? null;
    } else buffer.push(unescapeLine(line));
  }
  flush();
  for (const id of Object.keys(out).map(Number)) if (notesAreEmpty(out[id])) delete out[id];
  return out;
}

export function writePlanNotes(notes: NotesMap, ids: readonly number[]): string {
  const pieces: string[] = [];
  for (const id of ids) {
    const rec = notes[id];
    if (notesAreEmpty(rec)) continue;
    pieces.push("## " + id);
    for (const [key, heading] of FIELDS) {
      if (rec[key].trim() !== "") pieces.push("### " + heading + "\n" + rec[key].trim().split("\n").map(escapeLine).join("\n"));
    }
  }
  return pieces.join("\n\n");
}
