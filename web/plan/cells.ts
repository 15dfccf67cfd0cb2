// Cell texts of the task table: dates in the forms people type, predecessor lists, pipe escaping.
import { MONTH_NAMES } from "./dates";
import type { DependencyType, PlanDateFormat, PlanDependency } from "./types";

const MONTH_KEYS = MONTH_NAMES.map((m) => m.toLowerCase());

function monthOf(word: string): number {
  return MONTH_KEYS.indexOf(word.slice(0, 3).toLowerCase()) + 1;
}

function iso(year: number | string, month: number | string, day: number | string): string {
  return `${String(year).padStart(4, "0")}-${String(month).padStart(2, "0")}-${String(day).padStart(2, "0")}`;
}

/**
 * Reads a typed or stored date. Month and day ranges are not tested here (stored notes keep what they
 * hold); the plan view refuses impossible dates where they are typed.
 */
export function parsePlanDate(cell: string, planStart: string, now: Date = new Date()): string | null {
  const t = cell.trim();
  if (t === "") return null;
  const startYear = /^(\d{4})-/.exec(planStart);
  const year = startYear ? startYear[1] : String(now.getFullYear());
  let m = /^(\d{4})[-/](\d{1,2})[-/](\d{1,2})$/.exec(t);
  if (m) return iso(m[1], m[2], m[3]);
  m = /^(\d{1,2})\/(\d{1,2})$/.exec(t);
  if (m) return iso(year, m[2], m[1]);
  m = /^(\d{1,2})\s*([A-Za-z]{3,})(?:\s+(\d{4}))?$/.exec(t);
  if (m && monthOf(m[2]) > 0) return iso(m[3] ?? year, monthOf(m[2]), m[1]);
  m = /^([A-Za-z]{3,})\s*(\d{1,2})(?:\s+(\d{4}))?$/.exec(t);
  if (m && monthOf(m[1]) > 0) return iso(m[3] ?? year, monthOf(m[1]), m[2]);
  return null;
}

export function formatPlanDate(date: string, format: PlanDateFormat): string {
  if (format !== "dmy") return date;
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(date);
  const month = m ? MONTH_NAMES[Number(m[2]) - 1] : undefined;
  if (!m || !month) return date;
  return `${Number(m[3])} ${month} ${m[1]}`;
}

const PRED_PIECE = /^(\d+)\s*(FS|SS|FF|SF)?\s*(?:([+-])\s*(\d+))?$/i;

export function parsePredecessorText(text: string): PlanDependency[] {
  const out: PlanDependency[] = [];
  for (const piece of text.split(",")) {
    const m = PRED_PIECE.exec(piece.trim());
    if (!m) continue;
    const lag = m[4] === undefined ? 0 : Number(m[4]) * (m[3] === "-" ? -1 : 1);
    out.push({ on: Number(m[1]), type: (m[2]?.toUpperCase() ?? "FS") as DependencyType, lag: lag === 0 ? 0 : lag });
  }
  return out;
}

export function formatPredecessors(deps: readonly PlanDependency[]): string {
  return deps
    .map((d) => {
      let s = String(d.on);
      if (d.type !== "FS" || d.lag !== 0) s += d.type;
      if (d.lag !== 0) s += (d.lag > 0 ? "+" : "") + d.lag;
      return s;
    })
    .join(", ");
}

/** Cells of one table row; "\|" stands for a literal bar inside a cell. */
export { splitTableRow } from "../common/tableRow";

export function escapeCell(text: string): string {
  return text.replace(/\r?\n/g, " ").replace(/\|/g, "\\|");
}
