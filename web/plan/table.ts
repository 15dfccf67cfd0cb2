// The task table: finding pipe tables in a note, reading one into rows, writing rows back.
import { escapeCell, formatPlanDate, parsePlanDate, splitTableRow } from "./cells";
import type { ExtraColumn, PlanConfig, PlanDateFormat, PlanTask } from "./types";

export interface NoteLine {
  text: string;
  start: number;
  end: number;
}

export function splitLines(note: string): NoteLine[] {
  const out: NoteLine[] = [];
  let start = 0;
  for (;;) {
    const nl = note.indexOf("\n", start);
    const end = nl < 0 ? note.length : nl;
    out.push({ text: note.slice(start, end), start, end });
    if (nl < 0) return out;
    start = nl + 1;
  }
}

const hasPipe = (l: string) => l.includes("|");
const isSeparator = (l: string) => l.includes("-") && /^[\s|:-]*$/.test(l.trim());

export interface FoundTable {
  first: number;
  last: number;
  start: number;
  end: number;
}

const FENCE = /^ {0,3}(`{3,}|~{3,})/;

/**
 * Which lines lie in a fenced block, fences included. A fence closes at a line of the same character, at
 * least as long and with nothing after it; one never closed runs to the end of the note. The notes block
 * is one of these, so a table typed into a task's details never counts as a table of the note.
 */
export function fencedLines(lines: NoteLine[]): boolean[] {
  const inside = lines.map(() => false);
  let open: string | null = null;
  for (let i = 0; i < lines.length; i++) {
    const m = FENCE.exec(lines[i].text);
    if (open === null) {
      if (!m || (m[1][0] === "`" && lines[i].text.slice(m[0].length).includes("`"))) continue;
      open = m[1];
      inside[i] = true;
    } else {
      inside[i] = true;
      if (m && m[1][0] === open[0] && m[1].length >= open.length && lines[i].text.slice(m[0].length).trim() === "") open = null;
    }
  }
  return inside;
}

/** The pipe tables of the note, leaving out those inside fenced blocks. */
export function findTables(lines: NoteLine[]): FoundTable[] {
  const out: FoundTable[] = [];
  const fenced = fencedLines(lines);
  for (let i = 0; i + 1 < lines.length; i++) {
    if (fenced[i] || fenced[i + 1]) continue;
    if (!hasPipe(lines[i].text) || isSeparator(lines[i].text) || !isSeparator(lines[i + 1].text)) continue;
    let j = i + 2;
    while (j < lines.length && !fenced[j] && hasPipe(lines[j].text) && lines[j].text.trim() !== "") j++;
    out.push({ first: i, last: j - 1, start: lines[i].start, end: lines[j - 1].end });
    i = j - 1;
  }
  return out;
}

export const KNOWN_HEADERS = ["#", "task", "start", "days", "%", "resource", "owner", "notes", "end", "pred", "pred.", "predecessor", "predecessors"];

export type TableRead =
  | { ok: true; tasks: PlanTask[]; extraColumns: ExtraColumn[] }
  | { ok: false; error: string };

const leadingInt = (t: string): number | null => {
  const m = /^\s*([+-]?\d+)/.exec(t);
  return m ? Number(m[1]) : null;
};

const quote = (s: string) => `"${s}"`;

export function readTaskTable(lines: string[], config: PlanConfig, warnings: string[]): TableRead {
  const header = splitTableRow(lines[0] ?? "").map((h) => h.toLowerCase());
  const rawHeader = splitTableRow(lines[0] ?? "");
  const col = (name: string) => header.indexOf(name);
  const idCol = col("#");
  const taskCol = col("task");
  const startCol = col("start");
  const daysCol = col("days");
  const pctCol = col("%");
  const resCol = col("resource") >= 0 ? col("resource") : col("owner");
  const notesCol = col("notes");
  if (taskCol < 0) {
    const named = header.filter((h) => h !== "");
    return {
      ok: false,
      error:
        'the task table has no "Task" column' +
        (named.length > 0 ? " (its header row reads " + named.map(quote).join(", ") + ")" : ""),
    };
  }
  const dataRows = lines.slice(2).filter((l) => l.trim() !== "").map(splitTableRow);
  const taken = new Set([idCol, taskCol, startCol, daysCol, pctCol, resCol, notesCol].filter((i) => i >= 0));

  const extras: { index: number; column: ExtraColumn }[] = [];
  const shownNames = new Set<string>();
  for (let i = 0; i < header.length; i++) {
    if (taken.has(i)) continue;
    const name = rawHeader[i];
    if (name === "" && !dataRows.some((r) => (r[i] ?? "") !== "")) continue;
    let reason: string | null = null;
    if (name === "") reason = "it has no name";
    else if (KNOWN_HEADERS.includes(header[i])) reason = "Zudoze already has a column by that name";
    else if (shownNames.has(header[i])) reason = "another column has the same name";
    if (reason) {
      warnings.push(
        (name === "" ? "A column" : "Column " + quote(name)) +
          " is kept but not shown, because " + reason + ". Rename it in Source to see it here",
      );
      extras.push({ index: i, column: { key: "xi_" + i, name, shown: false } });
    } else {
      shownNames.add(header[i]);
      extras.push({ index: i, column: { key: "x_" + encodeURIComponent(name), name, shown: true } });
    }
  }

  const missing = [startCol < 0 ? "Start" : null, daysCol < 0 ? "Days" : null].filter((m): m is string => m !== null);
  const shown = extras.filter((e) => e.column.shown);
  if (missing.length > 0 && shown.length > 0) {
    const names = missing.map(quote).join(" or ");
    warnings.push(
      "The table has no " + names + " column, so " + (missing.length > 1 ? "they are" : "it is") +
        " worked out automatically. " + shown.map((e) => quote(e.column.name)).join(", ") + " " +
        (shown.length > 1 ? "are" : "is") + " shown as read-only instead. If one of those is meant to be " +
        names + ", rename it in Source",
    );
  }

  const tasks: PlanTask[] = [];
  let nextId = 1;
  for (const cells of dataRows) {
    const cell = (i: number) => (i >= 0 ? cells[i] ?? "" : "");
    const idText = cell(idCol);
    const id = /^\d+$/.test(idText) ? Number(idText) : nextId;
    nextId = Math.max(nextId, id) + 1;

    let start: string | null = null;
    if (cell(startCol) !== "") {
      start = parsePlanDate(cell(startCol), config.start);
      if (start === null) warnings.push("Unreadable date: " + quote(cell(startCol)) + " (#" + id + ")");
    }
    let days: number | null = null;
    if (cell(daysCol) !== "") {
      const n = leadingInt(cell(daysCol));
      if (n === null) {
        days = 0;
        warnings.push("Unreadable Days value: " + quote(cell(daysCol)) + " (#" + id + ")");
      } else days = Math.max(0, n);
    }
    const pct = cell(pctCol) === "" ? 0 : Math.min(100, Math.max(0, leadingInt(cell(pctCol)) ?? 0));
    const task: PlanTask = {
      id,
      name: cell(taskCol),
      start,
      days,
      percent: pct,
      resource: cell(resCol) || null,
      notes: cell(notesCol) || null,
    };
    const extra: Record<string, string> = {};
    for (const e of extras) if (cell(e.index) !== "") extra[e.column.key] = cell(e.index);
    if (Object.keys(extra).length > 0) task.extra = extra;
    tasks.push(task);
  }
  return { ok: true, tasks, extraColumns: extras.map((e) => e.column) };
}

/** A row's cells as the table holds them, escaped. */
export function taskRowCells(t: PlanTask, dateFormat: PlanDateFormat, extraColumns: readonly ExtraColumn[]): string[] {
  return [
    String(t.id),
    t.name,
    t.start ? formatPlanDate(t.start, dateFormat) : "",
    t.days === null ? "" : String(t.days),
    t.percent ? String(t.percent) : "",
    t.resource ?? "",
    t.notes ?? "",
    ...extraColumns.map((c) => t.extra?.[c.key] ?? ""),
  ].map(escapeCell);
}

export const tableLine = (cells: readonly string[], widths: readonly number[]) =>
  "| " + cells.map((c, i) => c.padEnd(widths[i])).join(" | ") + " |";

export function writeTaskTable(tasks: readonly PlanTask[], dateFormat: PlanDateFormat, extraColumns: readonly ExtraColumn[]): string {
  const header = ["#", "Task", "Start", "Days", "%", "Resource", "Notes", ...extraColumns.map((c) => c.name)].map(escapeCell);
  const all = [header, ...tasks.map((t) => taskRowCells(t, dateFormat, extraColumns))];
  const widths = header.map((_, i) => all.reduce((w, r) => Math.max(w, r[i].length), 3));
  return [tableLine(all[0], widths), tableLine(widths.map((w) => "-".repeat(w)), widths), ...all.slice(1).map((r) => tableLine(r, widths))].join("\n");
}
