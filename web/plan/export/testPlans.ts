// Plan notes the export tests share: a small plan whose last milestone sets how many days it spans.
import { addDays } from "../dates";

export const PLAN_START = "2026-01-05";

/**
 * A plan starting Monday 2026-01-05 that spans `spanDays` calendar days: a phase over two tasks of Ann that
 * overlap on 2026-01-07, a task of Bob with a highlight, and a milestone on the last day.
 */
export function planNote(spanDays: number, opts: { zoom?: string; colOrder?: string; hidden?: string; name?: string } = {}): string {
  const last = addDays(PLAN_START, spanDays - 1);
  const view = [`zoom: ${opts.zoom ?? "day"}`, "critical: false"];
  if (opts.colOrder) view.push(`colOrder: ${opts.colOrder}`);
  if (opts.hidden) view.push(`hidden: ${opts.hidden}`);
  view.push("colors: { 4: teal, 3: nonsense }");
  return [
    "# Launch",
    "",
    "| # | Task | Start | Days | % | Resource | Notes | Risk |",
    "| --- | --- | --- | --- | --- | --- | --- | --- |",
    `| 1 | ${opts.name ?? "Phase 1"} | | | | | | |`,
    "| 2 | Build | 2026-01-05 | 3 | 50 | Ann | first | low |",
    "| 3 | Review | 2026-01-07 | 3 | 0 | Ann, Bob | | |",
    "| 4 | Test | | 2 | 100 | Bob | | high |",
    `| 5 | Launch | ${last} | 0 | | | | |`,
    "",
    "```zudoze-plan",
    "version: 1",
    `start: ${PLAN_START}`,
    "workdays: [mon, tue, wed, thu, fri]",
    "holidays: [2026-01-08]",
    "tree: { 1: [2, 3] }",
    "deps: { 4: [{ on: 3, type: FS }] }",
    `view: { ${view.join(", ")} }`,
    "```",
    "",
  ].join("\n");
}
