// A pipe table drawn as a real table. In live mode each cell is edited in
// place and written straight back into the note; buttons and a drag handle
// change rows and columns by rewriting the table's text. Everything goes
// through ordinary transactions, so the editor's undo covers it all.
import { type EditorView, WidgetType } from "@codemirror/view";
import { pressBesideTable } from "./tableBesideClick";
import { makeCell, type CellEntry } from "./tableCell";
import { readTableAt, tableStart } from "./tableLocation";
import {
  addTableColumn,
  addTableRow,
  deleteTableColumn,
  deleteTableRow,
  moveTableColumn,
  parseTable,
  parseTableWithOffsets,
  serializeTable,
  tableIndent,
  type TableModel,
} from "./tableModel";
import { icon, TRASH_ICON } from "../preview/svgIcon";
import { observeWidgetHeight, undrawnLinesHeight, widgetHeights } from "../preview/widgetHeights";

/** Replaces the table in `block` by the model function's result; none deletes the table. */
export function rewriteTable(view: EditorView, block: HTMLElement, edit: (model: TableModel) => TableModel | null): void {
  const start = tableStart(view, block);
  if (start === null) return;
  const t = readTableAt(view.state, start);
  const model = parseTable(t.text);
  if (!model) return;
  const result = edit({ header: [...model.header], align: [...model.align], rows: model.rows.map((r) => [...r]) });
  if (result === null) {
    const end = t.to < view.state.doc.length ? t.to + 1 : t.to;
    view.dispatch({ changes: { from: t.from, to: end }, userEvent: "delete" });
  } else {
    view.dispatch({ changes: { from: t.from, to: t.to, insert: serializeTable(result, tableIndent(t.text)) }, userEvent: "input" });
  }
  view.focus();
}

function tableButton(cls: string, text: string | SVGSVGElement, title: string, act: () => void): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  b.append(text);
  b.title = title;
  b.tabIndex = -1;
  b.addEventListener("mousedown", (e) => {
    e.preventDefault();
    e.stopPropagation();
    act();
  });
  return b;
}

export class TableWidget extends WidgetType {
  private stops = new WeakMap<HTMLElement, () => void>();

  constructor(
    public text: string,
    public from: number,
    readonly editable: boolean,
    readonly documentPath: () => string | null,
  ) {
    super();
  }

  eq(other: TableWidget): boolean {
    return other.text === this.text && other.from === this.from && other.editable === this.editable;
  }

  /** A cell's own edit moved the table's text: the widget follows without being drawn again. */
  resync(text: string, from: number): void {
    this.text = text;
    this.from = from;
  }

  // Until the table has been drawn, the height its lines take as text: tables are found as the parse
  // reaches them, and a guess at the drawn size would move everything below each one found.
  get estimatedHeight(): number {
    const lines = this.text.split("\n").length;
    return widgetHeights.get("table:" + this.text) ?? undrawnLinesHeight(lines) ?? 12 + 38 * Math.max(1, lines - 1);
  }

  toDOM(view: EditorView): HTMLElement {
    const block = document.createElement("div");
    block.className = "cm-md-tableblock";
    // Its own island: each cell is an editing host of its own, not part of the editor's text.
    block.contentEditable = "false";
    const wrap = document.createElement("div");
    wrap.className = "cm-md-table-wrap";
    const inner = document.createElement("div");
    inner.className = "cm-md-table-inner";
    wrap.appendChild(inner);
    block.appendChild(wrap);
    this.stops.set(block, observeWidgetHeight(block, "table:" + this.text));

    const parsed = parseTableWithOffsets(this.text, this.from);
    const model = parseTable(this.text);
    if (!parsed || !model) {
      inner.textContent = this.text;
      return block;
    }
    const editable = this.editable;
    const cells: CellEntry[] = [];
    const table = document.createElement("table");
    const thead = table.createTHead().insertRow();
    parsed.header.forEach((cell, col) => {
      const th = makeCell("th", cell, model.align[col] ?? "", cells, view, -1, col, block, this.documentPath());
      th.dataset.col = String(col);
      if (editable) th.appendChild(this.columnControl(view, block, wrap, col));
      thead.appendChild(th);
    });
    const tbody = table.createTBody();
    parsed.rows.forEach((row, r) => {
      const tr = tbody.insertRow();
      parsed.header.forEach((_h, col) => {
        const td = makeCell("td", row[col] ?? null, model.align[col] ?? "", cells, view, r, col, block, this.documentPath());
        td.dataset.col = String(col);
        if (editable && col === 0) {
          td.appendChild(tableButton("cm-md-tbl-delrow", "✕", "Delete row", () => rewriteTable(view, block, (m) => deleteTableRow(m, r))));
        }
        tr.appendChild(td);
      });
    });
    inner.appendChild(table);
    if (editable) {
      inner.append(
        tableButton("cm-md-tbl-addcol", "＋", "Add column to the right", () => rewriteTable(view, block, addTableColumn)),
        tableButton("cm-md-tbl-addrow", "＋", "Add row below", () => rewriteTable(view, block, addTableRow)),
        tableButton("cm-md-tbl-deltable", icon(TRASH_ICON), "Delete table", () => rewriteTable(view, block, () => null)),
      );
    }
    cells.sort((a, b) => a.row - b.row || a.col - b.col);
    if (editable) block.addEventListener("mousedown", (e) => pressBesideTable(e, block));
    return block;
  }

  private columnControl(view: EditorView, block: HTMLElement, wrap: HTMLElement, col: number): HTMLElement {
    const ctrl = document.createElement("div");
    ctrl.className = "cm-md-tbl-colctrl";
    ctrl.title = "Drag to move column";
    const grip = document.createElement("span");
    grip.className = "cm-md-tbl-grip";
    grip.textContent = "• • •";
    ctrl.append(grip, tableButton("cm-md-tbl-del", "✕", "Delete column", () => rewriteTable(view, block, (m) => deleteTableColumn(m, col))));
    ctrl.addEventListener("pointerdown", (e) => {
      if (e.button !== 0 || (e.target as HTMLElement).closest(".cm-md-tbl-del")) return;
      e.preventDefault();
      e.stopPropagation();
      let target = col;
      const mark = (c: number) => {
        for (const el of block.querySelectorAll(".cm-md-tbl-coldrop")) el.classList.remove("cm-md-tbl-coldrop");
        for (const el of block.querySelectorAll(`[data-col="${c}"]`)) el.classList.add("cm-md-tbl-coldrop");
      };
      wrap.classList.add("cm-md-tbl-coldragging");
      mark(target);
      ctrl.setPointerCapture(e.pointerId);
      const move = (ev: PointerEvent) => {
        for (const el of block.ownerDocument.elementsFromPoint(ev.clientX, ev.clientY)) {
          const hit = (el as HTMLElement).closest?.("[data-col]") as HTMLElement | null;
          if (hit && block.contains(hit)) {
            const c = Number(hit.dataset.col);
            if (c !== target) mark((target = c));
            break;
          }
        }
      };
      const end = (commit: boolean) => {
        ctrl.removeEventListener("pointermove", move);
        ctrl.removeEventListener("pointerup", up);
        ctrl.removeEventListener("pointercancel", cancel);
        wrap.classList.remove("cm-md-tbl-coldragging");
        mark(-1);
        if (ctrl.hasPointerCapture(e.pointerId)) ctrl.releasePointerCapture(e.pointerId);
        if (commit && target !== col) rewriteTable(view, block, (m) => moveTableColumn(m, col, target));
      };
      const up = () => end(true);
      const cancel = () => end(false);
      ctrl.addEventListener("pointermove", move);
      ctrl.addEventListener("pointerup", up);
      ctrl.addEventListener("pointercancel", cancel);
    });
    return ctrl;
  }

  destroy(dom: HTMLElement): void {
    this.stops.get(dom)?.();
  }

  ignoreEvent(): boolean {
    return true;
  }
}
