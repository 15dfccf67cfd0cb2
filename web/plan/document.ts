// A note read as a plan, and a changed plan written back into the note, touching nothing else.
import { readPlanBlock, writePlanBlock } from "./block";
import { parsePlanNotes, writePlanNotes } from "./notes";
import { findTables, readTaskTable, splitLines, tableLine, taskRowCells, writeTaskTable } from "./table";
import { PLAN_FORMAT_VERSION, type NotesMap, type PlanConfig, type PlanDocument, type PlanTask, type Range, type ReadablePlan } from "./types";

export const PLAN_INFO = "zudoze-plan";
export const NOTES_INFO = "zudoze-plan-notes";

interface FencedBlock {
  range: Range;
  body: string;
}

/**
 * Finds a fenced block by its info string. The fence may be longer than three backticks (the writer
 * lengthens it when the body has lines starting with backticks); the closing fence is a line feed
 * followed by as many backticks as the opening one has.
 */
function findBlock(note: string, info: string, plain: boolean): FencedBlock | null {
  const open = new RegExp("(`{3,})" + info.replace(/-/g, "\\-") + (plain ? "(?:[ \\t][^\\n]*)?\\n" : "[^\\n]*\\n"));
  const m = open.exec(note);
  if (!m) return null;
  const fence = m[1];
  const bodyStart = m.index + m[0].length;
  // The closing line feed comes after the opening one, so a block needs at least one line between fences.
  const close = note.indexOf("\n" + fence, bodyStart);
  if (close < 0) return null;
  return { range: [m.index, close + 1 + fence.length], body: note.slice(bodyStart, close) };
}

export function hasPlanBlock(note: string): boolean {
  return findBlock(note, PLAN_INFO, true) !== null;
}

export function parsePlanDocument(note: string): PlanDocument {
  const block = findBlock(note, PLAN_INFO, true);
  if (!block) return { ok: false, error: "No ```zudoze-plan block found" };
  const warnings: string[] = [];
  const config = readPlanBlock(block.body, warnings);
  if (config.version > PLAN_FORMAT_VERSION) {
    warnings.push(
      "This plan was made with a newer Zudoze (format v" + config.version + "). Saving over it may drop fields this version does not know",
    );
  }
  config.version = PLAN_FORMAT_VERSION;
  const notesBlock = findBlock(note, NOTES_INFO, false);
  const details = notesBlock ? parsePlanNotes(notesBlock.body) : {};

  const lines = splitLines(note);
  const tables = findTables(lines);
  const before = tables.filter((t) => t.end <= block.range[0]);
  const table = before.length > 0 ? before[before.length - 1] : tables.find((t) => t.start >= block.range[1]);
  let tasks: PlanTask[] = [];
  let extraColumns: ReadablePlan["extraColumns"] = [];
  if (table) {
    const read = readTaskTable(lines.slice(table.first, table.last + 1).map((l) => l.text), config, warnings);
    if (!read.ok) return { ok: false, error: read.error };
    tasks = read.tasks;
    extraColumns = read.extraColumns;
  }
  return {
    ok: true,
    tasks,
    config,
    details,
    tableRange: table ? [table.start, table.end] : null,
    blockRange: block.range,
    notesRange: notesBlock ? notesBlock.range : null,
    extraColumns,
    warnings,
  };
}

/** Three backticks, or one more than the longest run of backticks that starts a line of the body. */
export function fenceFor(body: string): string {
  let longest = 0;
  for (const m of body.matchAll(/^(`{3,})/gm)) longest = Math.max(longest, m[1].length);
  return "`".repeat(Math.max(3, longest + 1));
}

export function writePlanDocument(
  note: string,
  doc: ReadablePlan,
  tasks: readonly PlanTask[],
  config: PlanConfig,
  notes?: NotesMap,
): string {
  return writeBack(note, doc, tasks, config, notes).text;
}

interface Edit {
  at: Range;
  text: string;
  piece: "block" | "table" | "notes";
}

function writeBack(note: string, doc: ReadablePlan, tasks: readonly PlanTask[], config: PlanConfig, notes?: NotesMap) {
  const edits: Edit[] = [];
  const block = "```" + PLAN_INFO + "\n" + writePlanBlock(config) + "\n```";
  edits.push({ at: doc.blockRange, text: block, piece: "block" });
  const table = writeTaskTable(tasks, config.dateFormat, doc.extraColumns);
  if (doc.tableRange) edits.push({ at: doc.tableRange, text: table, piece: "table" });
  else edits.push({ at: [doc.blockRange[0], doc.blockRange[0]], text: table + "\n\n", piece: "table" });
  if (notes) {
    const body = writePlanNotes(notes, tasks.map((t) => t.id));
    const fence = fenceFor(body);
    const text = body === "" ? "" : fence + NOTES_INFO + "\n" + body + "\n" + fence;
    if (doc.notesRange) edits.push({ at: doc.notesRange, text, piece: "notes" });
    else if (text !== "") edits.push({ at: [doc.blockRange[1], doc.blockRange[1]], text: "\n\n" + text, piece: "notes" });
  }
  // Highest start first keeps earlier offsets valid; at equal starts the block's replacement goes first,
  // so a table inserted at the block's start lands before the new block.
  edits.sort((a, b) => b.at[0] - a.at[0] || (a.at[0] === a.at[1] ? 1 : -1));
  // Two replacements over the same characters would splice one into the other and garble the note.
  for (let i = 1; i < edits.length; i++) {
    if (edits[i].at[1] > edits[i - 1].at[0] && edits[i].at[0] !== edits[i - 1].at[0]) {
      throw new Error("The plan was not written back: its table and blocks overlap in the note. Edit it in Source");
    }
  }
  let out = note;
  for (const e of edits) out = out.slice(0, e.at[0]) + e.text + out.slice(e.at[1]);
  // Where each piece now lies: shifted by what the pieces written before it (lower in the note) added.
  const placed: Partial<Record<Edit["piece"], { range: Range; text: string; old: string }>> = {};
  let shift = 0;
  for (const e of [...edits].reverse()) {
    placed[e.piece] = { range: [e.at[0] + shift, e.at[0] + shift + e.text.length], text: e.text, old: note.slice(e.at[0], e.at[1]) };
    shift += e.text.length - (e.at[1] - e.at[0]);
  }
  return { text: out, placed };
}

/**
 * Writes an edit of one row's cells back, with the plan as the note now reads when that can be told
 * without reading the note again: the settings and the notes come out as they were, and the table's text
 * differs only in that row's line. The row itself is read back from its new line, so it holds what a
 * reader would find there. Anything else gives no plan, and the caller reads the note.
 */
export function writePlanRowEdit(
  note: string,
  doc: ReadablePlan,
  tasks: readonly PlanTask[],
): { text: string; doc: ReadablePlan | null } {
  return spliceRow(note, doc, tasks) ?? rowEditInFull(note, doc, tasks);
}

/**
 * Plans whose note holds exactly what the writer makes of them (settings, notes and the table, laid out
 * with these column widths): an edit of one row then only has to replace that row's line, as long as no
 * column has to grow or may shrink.
 */
const laidOut = new WeakMap<ReadablePlan, number[]>();

function rowLineAt(note: string, doc: ReadablePlan, row: number): { start: number; end: number } {
  let start = doc.tableRange![0];
  for (let i = 0; i < row + 2; i++) start = note.indexOf("\n", start) + 1;
  return { start, end: Math.min(doc.tableRange![1], note.indexOf("\n", start) < 0 ? note.length : note.indexOf("\n", start)) };
}

/** The one changed row re-read from its line, or null when that line would not read back as written. */
function rereadRow(line: string, doc: ReadablePlan, id: number, widths: number[]): PlanTask | null {
  const warnings: string[] = [];
  const header = writeTaskTable([], doc.config.dateFormat, doc.extraColumns).split("\n");
  const read = readTaskTable([...header, line], doc.config, warnings);
  if (!read.ok || warnings.length > 0 || read.tasks.length !== 1 || read.tasks[0].id !== id) return null;
  // A warning about the row as it was would go stale; the plan is read again then.
  if (doc.warnings.some((w) => w.endsWith("(#" + id + ")"))) return null;
  return tableLine(taskRowCells(read.tasks[0], doc.config.dateFormat, doc.extraColumns), widths) === line ? read.tasks[0] : null;
}

const changedRows = (doc: ReadablePlan, tasks: readonly PlanTask[]) =>
  tasks.length === doc.tasks.length ? tasks.flatMap((t, i) => (t === doc.tasks[i] ? [] : [i])) : [];

function spliceRow(note: string, doc: ReadablePlan, tasks: readonly PlanTask[]): { text: string; doc: ReadablePlan } | null {
  const widths = laidOut.get(doc);
  const changed = changedRows(doc, tasks);
  if (!widths || changed.length !== 1 || !doc.tableRange) return null;
  const row = changed[0];
  const format = doc.config.dateFormat;
  const before = taskRowCells(doc.tasks[row], format, doc.extraColumns);
  const after = taskRowCells(tasks[row], format, doc.extraColumns);
  // The widths stay only when no cell outgrows its column and none that may have set it gets shorter.
  if (after.some((c, i) => c.length > widths[i] || (before[i].length === widths[i] && c.length < widths[i]))) return null;
  if (after[0] !== before[0]) return null;
  const line = tableLine(after, widths);
  const reread = rereadRow(line, doc, tasks[row].id, widths);
  if (!reread) return null;
  const at = rowLineAt(note, doc, row);
  const text = note.slice(0, at.start) + line + note.slice(at.end);
  const delta = line.length - (at.end - at.start);
  const shift = (r: Range): Range => (r[0] >= at.end ? [r[0] + delta, r[1] + delta] : r);
  const next = [...doc.tasks];
  next[row] = reread;
  const out: ReadablePlan = {
    ...doc,
    tasks: next,
    tableRange: [doc.tableRange[0], doc.tableRange[1] + delta],
    blockRange: shift(doc.blockRange),
    notesRange: doc.notesRange && shift(doc.notesRange),
  };
  laidOut.set(out, widths);
  return { text, doc: out };
}

function rowEditInFull(note: string, doc: ReadablePlan, tasks: readonly PlanTask[]): { text: string; doc: ReadablePlan | null } {
  const { text, placed } = writeBack(note, doc, tasks, doc.config, doc.details);
  const none = { text, doc: null };
  const changed = changedRows(doc, tasks);
  const [block, table, notes] = [placed.block, placed.table, placed.notes];
  if (changed.length !== 1 || !block || !table || !doc.tableRange) return none;
  if (block.text !== block.old || (notes && notes.text !== notes.old)) return none;
  const row = changed[0];
  const lineOf = (t: string) => {
    let start = 0;
    for (let i = 0; i < row + 2; i++) start = t.indexOf("\n", start) + 1;
    const end = t.indexOf("\n", start);
    return { start, end: end < 0 ? t.length : end };
  };
  const was = lineOf(table.old);
  const now = lineOf(table.text);
  if (table.old.slice(0, was.start) !== table.text.slice(0, now.start) || table.old.slice(was.end) !== table.text.slice(now.end)) {
    return none;
  }
  // The separator line gives each column's width.
  const separator = table.text.slice(table.text.indexOf("\n") + 1, table.text.indexOf("\n", table.text.indexOf("\n") + 1));
  const widths = separator.split(" | ").map((d) => d.replace(/[| ]/g, "").length);
  const reread = rereadRow(table.text.slice(now.start, now.end), doc, tasks[row].id, widths);
  if (!reread) return none;
  const next = [...doc.tasks];
  next[row] = reread;
  const out: ReadablePlan = {
    ...doc,
    tasks: next,
    blockRange: block.range,
    tableRange: table.range,
    notesRange: notes ? (notes.text ? notes.range : null) : doc.notesRange,
  };
  // Every other line was already as the writer makes it, and this one reads back as written.
  laidOut.set(out, widths);
  return { text, doc: out };
}
