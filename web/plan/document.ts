// A note read as a plan, and a changed plan written back into the note, touching nothing else.
import { readPlanBlock, writePlanBlock } from "./block";
import { parsePlanNotes, writePlanNotes } from "./notes";
import { findTables, readTaskTable, splitLines, writeTaskTable } from "./table";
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
  const { text, placed } = writeBack(note, doc, tasks, doc.config, doc.details);
  const none = { text, doc: null };
  const changed = tasks.length === doc.tasks.length ? tasks.flatMap((t, i) => (t === doc.tasks[i] ? [] : [i])) : [];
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
  const warnings: string[] = [];
  const header = table.text.slice(0, lineOf(table.text).start).split("\n").slice(0, 2);
  const read = readTaskTable([...header, table.text.slice(now.start, now.end)], doc.config, warnings);
  if (!read.ok || warnings.length > 0 || read.tasks.length !== 1 || read.tasks[0].id !== tasks[row].id) return none;
  // A warning about the row as it was would go stale; the plan is read again then.
  if (doc.warnings.some((w) => w.endsWith("(#" + tasks[row].id + ")"))) return none;
  const next = [...doc.tasks];
  next[row] = read.tasks[0];
  return {
    text,
    doc: { ...doc, tasks: next, blockRange: block.range, tableRange: table.range, notesRange: notes ? (notes.text ? notes.range : null) : doc.notesRange },
  };
}
