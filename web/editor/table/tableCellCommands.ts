// What the toolbar and the shell do to the table cell that has focus: its
// selection, inserting text, line breaks and formats. A cell writes itself
// back into the note on its "input" event, so each of these ends with one.
import { linkInCell, toggleCellFormat } from "./cellInline";
import { isInlineFormat } from "../format/formatSpecs";

export const TABLE_CELL_CLASS = "cm-md-tablecell";

export function activeTableCell(doc: Document = document): HTMLElement | null {
  const el = doc.activeElement as HTMLElement | null;
  return el?.classList?.contains(TABLE_CELL_CLASS) ? el : null;
}

/** The cell's editing text: line breaks for <br> and block boundaries the browser may insert. */
export function cellEditingText(cell: HTMLElement): string {
  const out = textOf(cell);
  // Text that ends with a line break gets one more, so the empty last line shows
  // and takes the caret (the browser does the same on Shift+Enter at the end).
  const last = cell.lastChild;
  return last?.nodeType === Node.TEXT_NODE && (last as globalThis.Text).data.endsWith("\n") && out.endsWith("\n") ? out.slice(0, -1) : out;
}

function textOf(cell: HTMLElement): string {
  let out = "";
  const walk = (node: Node, top: boolean) => {
    node.childNodes.forEach((child, i) => {
      if (child.nodeType === Node.TEXT_NODE) out += (child as globalThis.Text).data;
      else if (child.nodeName === "BR") {
        // The browser keeps a trailing <br> as a placeholder for the last empty line.
        if (!(top && i === node.childNodes.length - 1 && out.endsWith("\n"))) out += "\n";
      } else if (child.nodeName === "DIV" || child.nodeName === "P") {
        if (out && !out.endsWith("\n")) out += "\n";
        walk(child, false);
      } else walk(child, false);
    });
  };
  walk(cell, true);
  return out;
}

/** Shows `text` as the cell's editing text, with the extra line break a final empty line needs. */
export function setCellText(cell: HTMLElement, text: string): void {
  cell.textContent = text.endsWith("\n") ? text + "\n" : text;
}

function offsetIn(cell: HTMLElement, node: Node, offset: number): number {
  const range = cell.ownerDocument.createRange();
  range.setStart(cell, 0);
  range.setEnd(node, offset);
  const probe = cell.ownerDocument.createElement("div");
  probe.appendChild(range.cloneContents());
  return Math.min(textOf(probe).length, cellEditingText(cell).length);
}

/** The page selection inside the cell as offsets of its text, smaller first. */
export function tableCellSelection(cell: HTMLElement): { a: number; b: number } | null {
  const sel = cell.ownerDocument.getSelection();
  if (!sel || sel.rangeCount === 0) return null;
  const r = sel.getRangeAt(0);
  if (!cell.contains(r.startContainer)) return null;
  const x = offsetIn(cell, r.startContainer, r.startOffset);
  const y = cell.contains(r.endContainer) ? offsetIn(cell, r.endContainer, r.endOffset) : cellEditingText(cell).length;
  return { a: Math.min(x, y), b: Math.max(x, y) };
}

/** Puts the caret (or a selection) at text offsets of a cell that holds plain text. */
export function setCellSelection(cell: HTMLElement, a: number, b = a): void {
  const doc = cell.ownerDocument;
  const locate = (offset: number): [Node, number] => {
    let left = offset;
    for (const child of Array.from(cell.childNodes)) {
      const len = child.nodeType === Node.TEXT_NODE ? (child as globalThis.Text).data.length : child.nodeName === "BR" ? 1 : (child.textContent ?? "").length;
      if (left <= len && child.nodeType === Node.TEXT_NODE) return [child, left];
      left -= len;
    }
    return [cell, cell.childNodes.length];
  };
  const range = doc.createRange();
  range.setStart(...locate(a));
  range.setEnd(...locate(b));
  const sel = doc.getSelection();
  sel?.removeAllRanges();
  sel?.addRange(range);
}

function fireInput(cell: HTMLElement, inputType = "insertText"): void {
  cell.dispatchEvent(new InputEvent("input", { bubbles: true, inputType }));
}

export function replaceInTableCell(cell: HTMLElement, a: number, b: number, text: string, inputType = "insertText"): void {
  const current = cellEditingText(cell);
  setCellText(cell, current.slice(0, a) + text + current.slice(b));
  setCellSelection(cell, a + text.length);
  fireInput(cell, inputType);
}

/**
 * Puts `text` over the selection of the cell that has the focus. Null when no
 * cell has it; false when the page's selection is not inside that cell.
 */
export function insertInFocusedCell(text: string, doc: Document = document): boolean | null {
  const cell = activeTableCell(doc);
  if (!cell) return null;
  const sel = tableCellSelection(cell);
  if (!sel) return false;
  replaceInTableCell(cell, sel.a, sel.b, text);
  return true;
}

/** Shift+Enter in a cell. The browser's own line break at the end adds a second one to show the empty line, which would be stored too. */
export function insertCellLineBreak(doc: Document = document): void {
  const cell = activeTableCell(doc);
  const sel = cell && tableCellSelection(cell);
  if (cell && sel) replaceInTableCell(cell, sel.a, sel.b, "\n", "insertLineBreak");
}

export function applyTableCellFormat(cell: HTMLElement, format: string): void {
  const sel = tableCellSelection(cell);
  if (!sel) return;
  const text = cellEditingText(cell);
  const edit = format === "link" || format === "image" ? linkInCell(text, sel.a, sel.b, format === "image") : isInlineFormat(format) ? toggleCellFormat(text, sel.a, sel.b, format) : null;
  if (!edit) return;
  setCellText(cell, edit.text);
  setCellSelection(cell, edit.a, edit.b);
  fireInput(cell, "insertReplacementText");
}
