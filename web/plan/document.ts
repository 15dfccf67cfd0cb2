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
  const edits: { at: Range; text: string }[] = [];
  const block = "```" + PLAN_INFO + "\n" + writePlanBlock(config) + "\n```";
  edits.push({ at: doc.blockRange, text: block });
  const table = writeTaskTable(tasks, config.dateFormat, doc.extraColumns);
  if (doc.tableRange) edits.push({ at: doc.tableRange, text: table });
  else edits.push({ at: [doc.blockRange[0], doc.blockRange[0]], text: table + "\n\n" });
  if (notes) {
    const body = writePlanNotes(notes, tasks.map((t) => t.id));
    const fence = fenceFor(body);
    const text = body === "" ? "" : fence + NOTES_INFO + "\n" + body + "\n" + fence;
    if (doc.notesRange) edits.push({ at: doc.notesRange, text });
    else if (text !== "") edits.push({ at: [doc.blockRange[1], doc.blockRange[1]], text: "\n\n" + text });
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
  return out;
}
