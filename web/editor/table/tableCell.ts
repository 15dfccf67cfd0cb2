// One editable cell of the table widget. While it has focus it shows its own
// Markdown as plain text; every input writes that text straight back into the
// note, marked so the table keeps its page element and the cell its caret.
// Undo and redo in a cell are the editor's, never the browser's own history
// of the cell, so one history covers the note and its tables.
import { redo, undo } from "@codemirror/commands";
import type { EditorView } from "@codemirror/view";
import { renderCellMarkdown } from "./cellRender";
import {
  applyTableCellFormat,
  cellEditingText,
  insertCellLineBreak,
  setCellSelection,
  setCellText,
  TABLE_CELL_CLASS,
} from "./tableCellCommands";
import { cellSourceToText, cellTextToSource, parseTableWithOffsets, renderedToSourceOffsets, type Align, type CellRange } from "./tableModel";
import { cellEditAnnotation, readTableAt, tableStart } from "./tableLocation";
import { requestFocus } from "../../ui/focusOwner";

export interface CellEntry {
  element: HTMLElement;
  row: number;
  col: number;
}

/** The cell's range in the note now, read from the table's current text. */
function locateCell(view: EditorView, block: HTMLElement, row: number, col: number): CellRange | null {
  const start = tableStart(view, block);
  if (start === null) return null;
  const t = readTableAt(view.state, start);
  const parsed = parseTableWithOffsets(t.text, t.from);
  if (!parsed) return null;
  return (row < 0 ? parsed.header[col] : parsed.rows[row]?.[col]) ?? null;
}

const EDGE_MARGIN = 24;
const PAGE_SCROLL_RESETS = [0, 80, 180, 320, 520];

/** Keeps a focused cell inside the editor's scroll area; focusing can scroll the whole page. */
function keepCellVisible(view: EditorView, cell: HTMLElement): void {
  const adjust = () => {
    const s = view.scrollDOM.getBoundingClientRect();
    const c = cell.getBoundingClientRect();
    if (c.top < s.top + EDGE_MARGIN) view.scrollDOM.scrollTop -= s.top + EDGE_MARGIN - c.top;
    else if (c.bottom > s.bottom - EDGE_MARGIN) view.scrollDOM.scrollTop += c.bottom - (s.bottom - EDGE_MARGIN);
  };
  adjust();
  requestAnimationFrame(adjust);
  const doc = cell.ownerDocument;
  const reset = () => {
    const win = doc.defaultView;
    if (win && (win.scrollX || win.scrollY)) win.scrollTo(0, 0);
    for (const el of [doc.documentElement, doc.body]) if (el && (el.scrollTop || el.scrollLeft)) el.scrollTo(0, 0);
  };
  for (const ms of PAGE_SCROLL_RESETS) setTimeout(reset, ms);
}

/** The offset of a point in a rendered cell's text, or null when the point is elsewhere. */
function renderedOffsetAt(cell: HTMLElement, x: number, y: number): number | null {
  const doc = cell.ownerDocument as Document & {
    caretPositionFromPoint?(x: number, y: number): { offsetNode: Node; offset: number } | null;
    caretRangeFromPoint?(x: number, y: number): Range | null;
  };
  let node: Node | null = null;
  let offset = 0;
  const pos = doc.caretPositionFromPoint?.(x, y);
  if (pos) ({ offsetNode: node, offset } = pos);
  else {
    const r = doc.caretRangeFromPoint?.(x, y);
    if (r) ({ startContainer: node, startOffset: offset } = r);
  }
  if (!node || !cell.contains(node)) return null;
  const range = doc.createRange();
  range.setStart(cell, 0);
  range.setEnd(node, offset);
  return range.toString().length;
}

/** After undo or redo rebuilt the table, the same cell takes the focus again. */
function refocusCell(view: EditorView, start: number, row: number, col: number): void {
  for (const block of view.contentDOM.querySelectorAll<HTMLElement>(".cm-md-tableblock")) {
    if (tableStart(view, block) !== start) continue;
    const cell = block.querySelector<HTMLElement>(`.${TABLE_CELL_CLASS}[data-row="${row}"][data-col="${col}"]`);
    if (cell?.isContentEditable) {
      cell.focus();
      setCellSelection(cell, cellEditingText(cell).length);
    }
    return;
  }
}

function historyStep(view: EditorView, block: HTMLElement, row: number, col: number, back: boolean): void {
  const start = tableStart(view, block);
  (back ? undo : redo)(view);
  if (start === null) return;
  refocusCell(view, start, row, col);
  // The editor puts its own selection back on the page once it has measured; the cell takes the focus after that.
  const doc = view.dom.ownerDocument;
  requestAnimationFrame(() =>
    requestFocus({
      run: () => refocusCell(view, start, row, col),
      stillWanted: () => !(doc.activeElement as HTMLElement | null)?.classList.contains(TABLE_CELL_CLASS),
      target: () => view.contentDOM,
    }),
  );
}

function onFirstOrLastLine(cell: HTMLElement, first: boolean): boolean {
  const sel = cell.ownerDocument.getSelection();
  const range = sel && sel.rangeCount ? sel.getRangeAt(0) : null;
  const rect = range?.getClientRects()[0] ?? range?.getBoundingClientRect();
  if (range && rect && rect.height > 0) {
    const style = cell.ownerDocument.defaultView?.getComputedStyle(cell);
    const lh = parseFloat(style?.lineHeight ?? "") || rect.height;
    const box = cell.getBoundingClientRect();
    return first ? rect.top - box.top < 0.75 * lh : box.bottom - rect.bottom < 0.75 * lh;
  }
  const text = cellEditingText(cell);
  const at = range ? Math.min(text.length, range.startOffset) : 0;
  return first ? !text.slice(0, at).includes("\n") : !text.slice(at).includes("\n");
}

export function makeCell(
  tag: "th" | "td",
  cell: CellRange | null,
  align: Align,
  cells: CellEntry[],
  view: EditorView,
  row: number,
  col: number,
  block: HTMLElement,
  documentPath: string | null,
): HTMLTableCellElement {
  const outer = document.createElement(tag);
  if (align) outer.style.textAlign = align;
  const el = document.createElement("div");
  el.className = TABLE_CELL_CLASS;
  outer.appendChild(el);
  if (!cell) return outer;
  el.dataset.row = String(row);
  el.dataset.col = String(col);
  const entry = { element: el, row, col };
  cells.push(entry);

  const built = cell;
  const current = () => locateCell(view, block, row, col);
  const editingText = () => cellSourceToText(view.state.sliceDoc((current() ?? built).from, (current() ?? built).to));
  const render = () => renderCellMarkdown(editingText(), el, documentPath);
  render();
  if (view.state.readOnly) return outer;

  el.contentEditable = "plaintext-only";
  if (el.contentEditable !== "plaintext-only") el.contentEditable = "true";
  el.spellcheck = false;

  let pressedAt: number | null = null;
  let composing = false;
  el.addEventListener("mousedown", (e) => {
    if (el.ownerDocument.activeElement !== el) pressedAt = renderedOffsetAt(el, e.clientX, e.clientY);
  });
  el.addEventListener("focus", () => {
    let rendered = pressedAt;
    pressedAt = null;
    if (rendered === null) {
      const sel = el.ownerDocument.getSelection();
      const r = sel && sel.rangeCount ? sel.getRangeAt(0) : null;
      if (r && el.contains(r.startContainer)) {
        const probe = el.ownerDocument.createRange();
        probe.setStart(el, 0);
        probe.setEnd(r.startContainer, r.startOffset);
        rendered = probe.toString().length;
      }
    }
    const text = editingText();
    setCellText(el, text);
    const map = renderedToSourceOffsets(text);
    setCellSelection(el, rendered === null ? text.length : map[Math.min(rendered, map.length - 1)]);
    keepCellVisible(view, el);
  });

  const writeBack = () => {
    const range = current();
    if (!range) return;
    // Spaces at a cell's ends are the table's padding, not its content.
    const source = cellTextToSource(cellEditingText(el)).trim();
    if (source === view.state.sliceDoc(range.from, range.to)) return;
    view.dispatch({
      changes: { from: range.from, to: range.to, insert: source },
      annotations: cellEditAnnotation.of(true),
      userEvent: "input.type",
    });
  };
  el.addEventListener("compositionstart", () => (composing = true));
  el.addEventListener("compositionend", () => {
    composing = false;
    writeBack();
  });
  el.addEventListener("input", () => {
    if (!composing) writeBack();
  });
  el.addEventListener("blur", render);
  el.addEventListener("beforeinput", (e) => {
    if (e.inputType === "historyUndo" || e.inputType === "historyRedo") {
      e.preventDefault();
      historyStep(view, block, row, col, e.inputType === "historyUndo");
    }
  });

  const moveTo = (target: CellEntry | undefined) => {
    if (target) target.element.focus();
  };
  el.addEventListener("keydown", (e) => {
    if (composing || e.isComposing) return;
    const mod = e.ctrlKey || e.metaKey;
    const key = e.key.length === 1 ? e.key.toLowerCase() : e.key;
    if (mod && !e.altKey && (key === "z" || key === "y")) {
      e.preventDefault();
      historyStep(view, block, row, col, key === "z" && !e.shiftKey);
      return;
    }
    // The browser's select-all would reach past the cell into the note and take the focus with it.
    if (mod && !e.altKey && !e.shiftKey && key === "a") {
      e.preventDefault();
      setCellSelection(el, 0, cellEditingText(el).length);
      return;
    }
    if (mod && !e.altKey && !e.shiftKey && (key === "b" || key === "i")) {
      e.preventDefault();
      applyTableCellFormat(el, key === "b" ? "bold" : "italic");
      return;
    }
    if (e.key === "Enter") {
      e.preventDefault();
      if (e.shiftKey) insertCellLineBreak(el.ownerDocument);
      else el.blur();
      return;
    }
    if (e.key === "Tab") {
      e.preventDefault();
      const i = cells.indexOf(entry);
      moveTo(cells[i + (e.shiftKey ? -1 : 1)]);
      return;
    }
    if (mod || e.altKey || e.shiftKey) return;
    const sel = el.ownerDocument.getSelection();
    const collapsed = !!sel && sel.rangeCount > 0 && sel.getRangeAt(0).collapsed;
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      if (!collapsed) return;
      const range = sel!.getRangeAt(0);
      const probe = el.ownerDocument.createRange();
      probe.setStart(el, 0);
      probe.setEnd(range.startContainer, range.startOffset);
      const at = probe.toString().length;
      if ((e.key === "ArrowLeft" && at === 0) || (e.key === "ArrowRight" && at >= cellEditingText(el).length)) e.preventDefault();
      return;
    }
    if ((e.key === "ArrowUp" || e.key === "ArrowDown") && onFirstOrLastLine(el, e.key === "ArrowUp")) {
      e.preventDefault();
      moveTo(cells.find((c) => c.col === col && c.row === row + (e.key === "ArrowUp" ? -1 : 1)));
    }
  });
  return outer;
}
