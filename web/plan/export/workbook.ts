// The plan as an .xlsx workbook: the task table (or the resource groups) beside a Gantt chart drawn in cell fills.
import type { Borders, Cell, Fill, Workbook, Worksheet } from "exceljs";
import { dayNumber, makeWorkdayTest } from "../dates";
import { HIGHLIGHT_COLOURS } from "../layout";
import { groupByResource } from "../resources";
import type { PlanZoom, ScheduledTask } from "../types";
import { exportColumns, planSpan, readScheduledPlan, rowTexts, type PlanExportMode, type ScheduledPlan } from "./planData";
import { timelineColumns, workbookZoom, type TimelineColumn } from "./timelineColumns";

export const COLOURS = {
  bar: "FF7FB1E8",
  weekend: "FFF2F2F2",
  holidayHeader: "FFFCEAEA",
  holidayHeaderText: "FFA32D2D",
  tickHeader: "FFF1F1F1",
  tickText: "FF9AA0A6",
  summary: "FFC2C6CC",
  header: "FFF1F1F1",
  band: "FFEDEEF1",
  milestone: "FF8B5CF6",
  today: "FFE2504A",
  monthBorder: "FF7A7F87",
  thin: "FFD9D9D9",
  group: "FFE8ECF1",
  overlap: "FFE2504A",
} as const;

export const ROW_FILLS: Record<string, string> = {
  orange: "FFFEE6D5",
  pink: "FFFCE2EF",
  purple: "FFEAE2FD",
  blue: "FFDCE9FD",
  teal: "FFD5F2EF",
  green: "FFD7F5E2",
};

// A 1 x 1 picture of the summary colour #7A7F87, stretched over a summary row's span.
const SUMMARY_PNG_BASE64 = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGOoqm8HAAL3AYEcCzXIAAAAAElFTkSuQmCC";

const HEADERS: Record<string, string> = {
  task: "Task",
  days: "Days",
  start: "Start",
  end: "End",
  percent: "%",
  predecessor: "Predecessor",
  resource: "Resource",
  notes: "Notes",
};
const WIDTHS: Record<string, number> = { task: 30, days: 6, start: 12, end: 12, percent: 6, predecessor: 12, resource: 14, notes: 18 };
const EXTRA_WIDTH = 16;
const TIMELINE_WIDTH: Record<PlanZoom, number> = { day: 3.2, week: 5, month: 6.5 };
const LEFT_ALIGNED = new Set(["task", "resource", "notes"]);

export interface WorkbookOptions {
  mode?: PlanExportMode;
  columns?: readonly string[] | null;
  zoom?: PlanZoom | null;
  today: string;
}

const solid = (argb: string): Fill => ({ type: "pattern", pattern: "solid", fgColor: { argb } });
const thinSide = { style: "thin" as const, color: { argb: COLOURS.thin } };
const thinBorders: Partial<Borders> = { top: thinSide, left: thinSide, bottom: thinSide, right: thinSide };

function timelineBorders(c: TimelineColumn): Partial<Borders> {
  if (c.today) return { ...thinBorders, left: { style: "medium", color: { argb: COLOURS.today } } };
  if (c.monthStart) return { ...thinBorders, left: { style: "medium", color: { argb: COLOURS.monthBorder } } };
  return thinBorders;
}

interface Sheet {
  ws: Worksheet;
  fixed: number;
  cols: TimelineColumn[];
  summaryImage: number | null;
}

const covers = (c: TimelineColumn, s: number, e: number) => c.start <= e && c.end >= s;

function headerRows(sheet: Sheet, title: string, headers: { text: string; left: boolean }[]) {
  const { ws, fixed, cols } = sheet;
  ws.mergeCells(1, 1, 1, fixed);
  const titleCell = ws.getCell(1, 1);
  titleCell.value = title;
  titleCell.font = { bold: true };
  let runStart = 0;
  for (let i = 1; i <= cols.length; i++) {
    if (i < cols.length && cols[i].group === cols[runStart].group) continue;
    const from = fixed + 1 + runStart;
    const to = fixed + i;
    if (to > from) ws.mergeCells(1, from, 1, to);
    const band = ws.getCell(1, from);
    band.value = cols[runStart].group;
    band.font = { bold: true };
    band.alignment = { horizontal: "center" };
    band.fill = solid(COLOURS.band);
    band.border = runStart > 0 ? { ...thinBorders, left: { style: "medium", color: { argb: COLOURS.monthBorder } } } : thinBorders;
    runStart = i;
  }
  headers.forEach((h, i) => {
    const cell = ws.getCell(2, i + 1);
    cell.value = h.text;
    cell.font = { bold: true };
    cell.fill = solid(COLOURS.header);
    cell.alignment = { horizontal: h.left ? "left" : "center" };
    cell.border = thinBorders;
  });
  cols.forEach((c, i) => {
    const cell = ws.getCell(2, fixed + 1 + i);
    cell.value = c.tick;
    cell.alignment = { horizontal: "center" };
    cell.fill = solid(c.holiday ? COLOURS.holidayHeader : c.weekend ? COLOURS.weekend : COLOURS.tickHeader);
    cell.font = { color: { argb: c.holiday ? COLOURS.holidayHeaderText : COLOURS.tickText } };
    cell.border = timelineBorders(c);
  });
  ws.views = [{ state: "frozen", xSplit: fixed, ySplit: 2 }];
}

/** Timeline cells of one row; `fillFor` gives the fill of a covered column, or null for none. */
function drawTimeline(
  sheet: Sheet,
  row: number,
  t: { s: number; e: number; milestone: boolean; summary: boolean },
  coveredFill: (c: TimelineColumn) => string,
) {
  const { ws, fixed, cols } = sheet;
  const off = (c: TimelineColumn) => c.weekend || c.holiday;
  let firstCovered = -1;
  let lastCovered = -1;
  cols.forEach((c, i) => {
    const cell = ws.getCell(row, fixed + 1 + i);
    cell.border = timelineBorders(c);
    if (t.milestone) {
      if (t.s >= c.start && t.s <= c.end) {
        cell.value = "◆";
        cell.font = { color: { argb: COLOURS.milestone } };
        cell.alignment = { horizontal: "center" };
      } else if (off(c)) cell.fill = solid(COLOURS.weekend);
      return;
    }
    const covered = covers(c, t.s, t.e);
    if (covered) {
      if (firstCovered < 0) firstCovered = i;
      lastCovered = i;
    }
    if (t.summary) {
      if (covered && sheet.summaryImage === null) cell.fill = solid(COLOURS.summary);
      else if (off(c)) cell.fill = solid(COLOURS.weekend);
      return;
    }
    if (covered) cell.fill = solid(coveredFill(c));
    else if (off(c)) cell.fill = solid(COLOURS.weekend);
  });
  if (t.summary && sheet.summaryImage !== null && firstCovered >= 0) {
    // Anchors are zero-based: column `fixed + first` is the sheet's column fixed + first + 1.
    ws.addImage(sheet.summaryImage, {
      tl: { col: fixed + firstCovered, row: row - 1 + 0.34 },
      br: { col: fixed + lastCovered + 1, row: row - 1 + 0.66 },
      editAs: "oneCell",
    } as never);
  }
}

function fixedCell(cell: Cell, value: string | number | null, align: "left" | "center" | "right", bold = false, fill?: string) {
  cell.value = value === "" ? null : value;
  cell.alignment = { horizontal: align };
  cell.border = thinBorders;
  if (bold) cell.font = { bold: true };
  if (fill) cell.fill = solid(fill);
}

function taskValue(plan: ScheduledPlan, t: ScheduledTask, key: string): string | number | null {
  const texts = rowTexts(plan, t);
  switch (key) {
    case "task":
      return (t.isMilestone ? "◆ " : "") + t.name;
    case "days":
      return t.isSummary ? null : t.isMilestone ? 0 : t.days;
    case "start":
      return texts.startDisp;
    case "end":
      return t.isMilestone ? null : texts.endDisp;
    case "percent":
      return t.isSummary ? t.rollPercent + "%" : t.isMilestone ? null : t.percent + "%";
    case "predecessor":
      return texts.predText;
    case "resource":
      return t.resource ?? null;
    case "notes":
      return t.notes ?? null;
    default:
      return t.extra?.[key] ?? null;
  }
}

function tasksSheet(sheet: Sheet, plan: ScheduledPlan, keys: string[], title: string) {
  const { ws } = sheet;
  headerRows(sheet, title, [
    { text: "#", left: false },
    ...keys.map((k) => ({ text: HEADERS[k] ?? plan.extraLabels[k] ?? k, left: LEFT_ALIGNED.has(k) })),
  ]);
  const colors = plan.doc.config.view.colors ?? {};
  plan.tasks.forEach((t, i) => {
    const r = 3 + i;
    const key = colors[t.id];
    const fill = HIGHLIGHT_COLOURS.some((c) => c.key === key) ? ROW_FILLS[key] : undefined;
    fixedCell(ws.getCell(r, 1), t.id, "right", t.isSummary, fill);
    keys.forEach((k, j) => {
      const cell = ws.getCell(r, 2 + j);
      const align = k === "task" || k === "resource" || k === "notes" || !(k in HEADERS) ? "left" : "center";
      fixedCell(cell, taskValue(plan, t, k), align, t.isSummary, fill);
      if (k === "task") cell.alignment = { horizontal: "left", indent: t.depth };
    });
    const s = dayNumber(t.computedStart);
    const e = dayNumber(t.computedEnd);
    drawTimeline(sheet, r, { s, e, milestone: t.isMilestone, summary: t.isSummary }, () => COLOURS.bar);
  });
}

function resourcesSheet(sheet: Sheet, plan: ScheduledPlan, title: string) {
  const { ws } = sheet;
  headerRows(sheet, title, [
    { text: "Resource / Task", left: true },
    { text: "Start", left: false },
    { text: "End", left: false },
    { text: "Days", left: false },
    { text: "%", left: false },
  ]);
  const grouped = groupByResource(plan.tasks, plan.doc.config);
  const overlapsOf = new Map<number, [number, number][]>();
  for (const c of grouped.conflicts) {
    if (!overlapsOf.has(c.row)) overlapsOf.set(c.row, []);
    overlapsOf.get(c.row)!.push([dayNumber(c.s), dayNumber(c.e)]);
  }
  grouped.rows.forEach((t, i) => {
    const r = 3 + i;
    const label = grouped.labels[i];
    const s = dayNumber(t.computedStart);
    const e = dayNumber(t.computedEnd);
    if (label.kind === "group") {
      const name = label.name + (label.conflict ? "   ⚠ overlapping" : "");
      const values: (string | number | null)[] = [name, null, null, label.days, null];
      values.forEach((v, j) => fixedCell(ws.getCell(r, 1 + j), v, j === 0 ? "left" : "center", true, COLOURS.group));
      drawTimeline(sheet, r, { s, e, milestone: false, summary: true }, () => COLOURS.summary);
      return;
    }
    const texts = rowTexts(plan, t);
    const name = "  " + (label.milestone ? "◆ " : "") + (label.parent ? label.parent + " › " : "") + label.name;
    const values: (string | number | null)[] = [
      name,
      texts.startDisp,
      t.isMilestone ? null : texts.endDisp,
      t.isMilestone ? 0 : t.days,
      t.isMilestone ? null : t.percent + "%",
    ];
    values.forEach((v, j) => fixedCell(ws.getCell(r, 1 + j), v, j === 0 ? "left" : "center"));
    const overlaps = overlapsOf.get(i) ?? [];
    drawTimeline(sheet, r, { s, e, milestone: t.isMilestone, summary: false }, (c) => {
      const from = Math.max(c.start, s);
      const to = Math.min(c.end, e);
      return overlaps.some(([os, oe]) => os <= to && oe >= from) ? COLOURS.overlap : COLOURS.bar;
    });
  });
}

async function newWorkbook(): Promise<Workbook> {
  const mod = (await import("exceljs")) as unknown as { default?: { Workbook: new () => Workbook }; Workbook?: new () => Workbook };
  const ctor = mod.Workbook ?? mod.default!.Workbook;
  return new ctor();
}

/** Builds the workbook for a plan note; null when the note holds no readable plan. */
export async function buildPlanWorkbook(text: string, baseName: string, options: WorkbookOptions): Promise<Workbook | null> {
  const plan = readScheduledPlan(text, options.today);
  if (!plan) return null;
  const mode = options.mode ?? "tasks";
  const config = plan.doc.config;
  const span = planSpan(plan);
  const zoom = workbookZoom(options.zoom ?? config.view.zoom, span.last - span.first + 1);
  const isWorkday = makeWorkdayTest(config.workdays, config.holidays);
  const cols = timelineColumns(span, zoom, plan.today, isWorkday, new Set(config.holidays));
  const wb = await newWorkbook();
  let summaryImage: number | null;
  try {
    summaryImage = wb.addImage({ base64: SUMMARY_PNG_BASE64, extension: "png" });
  } catch {
    // Without the picture the summary cells are filled instead.
    summaryImage = null;
  }
  const title = baseName || "Project plan";
  if (mode === "resources") {
    const ws = wb.addWorksheet("Resources");
    const fixedWidths = [30, 12, 12, 6, 6];
    const tlWidth = zoom === "day" ? 3.2 : 5;
    ws.columns = [...fixedWidths, ...cols.map(() => tlWidth)].map((width) => ({ width }));
    resourcesSheet({ ws, fixed: 5, cols, summaryImage }, plan, title + ": Resources");
  } else {
    const ws = wb.addWorksheet("Plan");
    const keys = exportColumns(plan, options.columns);
    ws.columns = [4, ...keys.map((k) => WIDTHS[k] ?? EXTRA_WIDTH), ...cols.map(() => TIMELINE_WIDTH[zoom])].map((width) => ({ width }));
    tasksSheet({ ws, fixed: 1 + keys.length, cols, summaryImage }, plan, keys, title);
  }
  return wb;
}

export async function buildPlanWorkbookBytes(text: string, baseName: string, options: WorkbookOptions): Promise<Uint8Array | null> {
  const wb = await buildPlanWorkbook(text, baseName, options);
  if (!wb) return null;
  return new Uint8Array(await wb.xlsx.writeBuffer());
}
