// A press inside a drawn table's block but on none of its cells: beside the
// table on one of its rows, in its margins, on a cell's padding. The block is
// an island the editor leaves alone, so without this the press would move
// nothing (the caret blinking on where it was while the keys went nowhere) or
// let the browser drop the caret on the line under the table, where the next
// key would join the table as a row and show it as raw text. The press goes
// to the cell drawn nearest to it on that row instead: right of the table the
// row's last cell with the caret at its end, left of it the first with the
// caret at its start, on a cell's padding that cell.
import { setCellSelection, TABLE_CELL_CLASS, cellEditingText } from "./tableCellCommands";

export interface Box {
  left: number;
  right: number;
  top: number;
  bottom: number;
}

/**
 * Which row and cell a point beside a table falls to, from the rows' boxes
 * (each with its cells' boxes, left to right): the row whose height holds the
 * point, else the nearest; in it, the cell whose width holds the point, else
 * the nearest end. Null for a table without rows.
 */
export function cellBeside(rows: { box: Box; cells: Box[] }[], x: number, y: number): { row: number; cell: number; atEnd: boolean } | null {
  let best = -1;
  let bestDistance = Infinity;
  rows.forEach((r, i) => {
    if (r.cells.length === 0) return;
    const d = y < r.box.top ? r.box.top - y : y > r.box.bottom ? y - r.box.bottom : 0;
    if (d < bestDistance) [best, bestDistance] = [i, d];
  });
  if (best < 0) return null;
  const cells = rows[best].cells;
  if (x < cells[0].left) return { row: best, cell: 0, atEnd: false };
  const inside = cells.findIndex((c) => x >= c.left && x <= c.right);
  return { row: best, cell: inside >= 0 ? inside : cells.length - 1, atEnd: true };
}

const box = (el: Element): Box => {
  const r = el.getBoundingClientRect();
  return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
};

/** Handles a press in `block` (the table widget's element) that no cell or control of it took. */
export function pressBesideTable(e: MouseEvent, block: HTMLElement): void {
  if (e.button !== 0 || e.shiftKey || e.ctrlKey || e.metaKey || e.altKey) return;
  const target = e.target as HTMLElement | null;
  if (!target || target.closest(`.${TABLE_CELL_CLASS}, button, .cm-md-tbl-colctrl`)) return;
  // The table's own horizontal scrollbar scrolls it.
  const wrap = block.querySelector<HTMLElement>(".cm-md-table-wrap");
  if (wrap && target === wrap && e.clientY > wrap.getBoundingClientRect().top + wrap.clientHeight) return;
  const table = block.querySelector("table");
  if (!table) return;
  const rows = Array.from(table.rows).map((tr) => {
    const editable = Array.from(tr.cells)
      .map((c) => c.querySelector<HTMLElement>(`.${TABLE_CELL_CLASS}`))
      .filter((c): c is HTMLElement => !!c && c.isContentEditable);
    return { box: box(tr), cells: editable.map((c) => box(c.parentElement!)), elements: editable };
  });
  const hit = cellBeside(rows, e.clientX, e.clientY);
  if (!hit) return;
  e.preventDefault();
  const cell = rows[hit.row].elements[hit.cell];
  if (cell.ownerDocument.activeElement !== cell) cell.focus();
  setCellSelection(cell, hit.atEnd ? cellEditingText(cell).length : 0);
}
