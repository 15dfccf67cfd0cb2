// Markdown pipe tables as a model: parsing, writing back, and the structural
// edits of the table widget. Cells beyond the header are kept: a structural
// edit widens the header to the longest row instead of dropping them.
import { splitTableRow, tableRowSpans } from "../../common/tableRow";
import { inlineSpans } from "./cellInline";

export type Align = "" | "left" | "center" | "right";

export interface TableModel {
  header: string[];
  align: Align[];
  rows: string[][];
}

export interface CellRange {
  text: string;
  from: number;
  to: number;
}

export interface TableWithOffsets {
  header: CellRange[];
  rows: CellRange[][];
}

const DELIMITER_LINE = /^\|?[\s:|-]*-[\s:|-]*\|?$/;
// What stands before a table's rows on every line: the indent of a list item,
// the marks of the quotes it sits in.
const LINE_PREFIX = /^(?:[ \t]*>)*[ \t]*/;

const withoutPrefix = (line: string) => line.slice(LINE_PREFIX.exec(line)![0].length);

export function isDelimiterLine(line: string): boolean {
  return DELIMITER_LINE.test(withoutPrefix(line).trim());
}

/** Cells of one row, with "\|" read as a plain "|" and other backslashes kept. */
export function splitTableCells(row: string): string[] {
  return splitTableRow(withoutPrefix(row));
}

function alignOf(cell: string): Align {
  const c = cell.trim();
  if (c.startsWith(":") && c.endsWith(":") && c.length > 1) return "center";
  if (c.endsWith(":")) return "right";
  if (c.startsWith(":")) return "left";
  return "";
}

export function parseTable(text: string): TableModel | null {
  const lines = text.split("\n").filter((l) => withoutPrefix(l).trim() !== "");
  if (lines.length < 2 || !isDelimiterLine(lines[1])) return null;
  return {
    header: splitTableCells(lines[0]),
    align: splitTableCells(lines[1]).map(alignOf),
    rows: lines.slice(2).map(splitTableCells),
  };
}

/** Raw cells of a row (escapes kept) with their offsets; `start` is the row's offset. */
export function tableRowCells(row: string, start: number): CellRange[] {
  const skip = LINE_PREFIX.exec(row)![0].length;
  return tableRowSpans(row.slice(skip)).map(({ from, to }) => ({ text: row.slice(skip + from, skip + to), from: start + skip + from, to: start + skip + to }));
}

export function parseTableWithOffsets(text: string, start: number): TableWithOffsets | null {
  const lines = text.split("\n");
  if (lines.length < 2 || !isDelimiterLine(lines[1])) return null;
  let offset = start;
  const rows: CellRange[][] = [];
  let header: CellRange[] = [];
  lines.forEach((line, i) => {
    if (i === 0) header = tableRowCells(line, offset);
    else if (i > 1 && withoutPrefix(line).trim() !== "") rows.push(tableRowCells(line, offset));
    offset += line.length + 1;
  });
  return { header, rows };
}

const DELIMITER: Record<Align, string> = { center: ":---:", right: "---:", left: ":---", "": "---" };

/**
 * The table's text; rows are padded to one width, and a row wider than the
 * header widens it. Every line starts with `indent`, so a table inside a list
 * item stays inside it.
 */
export function serializeTable(model: TableModel, indent = ""): string {
  const m = padTableRows(model);
  const row = (cells: string[]) => indent + "| " + cells.map((c) => c.replace(/\|/g, "\\|")).join(" | ") + " |";
  const delimiter = indent + "| " + m.align.map((a) => DELIMITER[a]).join(" | ") + " |";
  return [row(m.header), delimiter, ...m.rows.map(row)].join("\n");
}

/** What stands before a table's first line: its place in a list item or a quote. */
export function tableIndent(text: string): string {
  return LINE_PREFIX.exec(text)![0];
}

/**
 * Every row as long as the widest one. A row longer than the header widens the
 * header (new columns get empty titles), so no typed cell is lost.
 */
export function padTableRows(model: TableModel): TableModel {
  const width = Math.max(model.header.length, ...model.rows.map((r) => r.length));
  const fit = <T>(cells: T[], fill: T) => [...cells, ...Array.from({ length: width - cells.length }, () => fill)];
  return { header: fit(model.header, ""), align: fit(model.align.slice(0, width), "" as Align), rows: model.rows.map((r) => fit(r, "")) };
}

export function moveTableColumn(model: TableModel, from: number, to: number): TableModel {
  const m = padTableRows(model);
  const n = m.header.length;
  if (from === to || from < 0 || to < 0 || from >= n || to >= n) return model;
  const move = <T>(list: T[]) => {
    const out = [...list];
    const [x] = out.splice(from, 1);
    out.splice(to, 0, x);
    return out;
  };
  return { header: move(m.header), align: move(m.align), rows: m.rows.map(move) };
}

export function deleteTableColumn(model: TableModel, index: number): TableModel {
  if (model.header.length <= 1) return model;
  const m = padTableRows(model);
  const drop = <T>(list: T[]) => list.filter((_x, i) => i !== index);
  return { header: drop(m.header), align: drop(m.align), rows: m.rows.map(drop) };
}

export function addTableColumn(model: TableModel): TableModel {
  const m = padTableRows(model);
  return { header: [...m.header, "Column"], align: [...m.align, ""], rows: m.rows.map((r) => [...r, ""]) };
}

export function addTableRow(model: TableModel): TableModel {
  const m = padTableRows(model);
  return { ...m, rows: [...m.rows, m.header.map(() => "")] };
}

export function deleteTableRow(model: TableModel, index: number): TableModel {
  const m = padTableRows(model);
  return { ...m, rows: m.rows.filter((_r, i) => i !== index) };
}

const BR = /<br\s*\/?>/gi;

/** A cell's source as the cell editor shows it: line breaks for "<br>", "|" for "\|". */
export function cellSourceToText(source: string): string {
  return source.replace(/\\\|/g, "|").replace(BR, "\n");
}

export function cellTextToSource(text: string): string {
  return text.replace(/\r\n?/g, "\n").replace(/\|/g, "\\|").replace(/\n/g, "<br>");
}

/** For each character of the rendered cell, its offset in the cell text; then the text's length. */
export function renderedToSourceOffsets(text: string): number[] {
  const out: number[] = [];
  for (const t of inlineSpans(text)) out.push(...t.offsets);
  out.push(text.length);
  return out;
}
