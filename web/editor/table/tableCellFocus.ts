// The toolbar's view of a table cell being edited: whether one has the focus,
// and the formats at its selection in place of the editor's.
import { useCallback, useEffect, useState } from "react";
import { cellActiveFormats } from "./cellInline";
import { EMPTY_ACTIVE_FORMATS, sameActiveFormats, type ActiveFormats } from "../format/formatSpecs";
import { activeTableCell, applyTableCellFormat, cellEditingText, tableCellSelection } from "./tableCellCommands";

/** True while a table cell of the live preview has the focus. */
export function useTableCellFocus(): boolean {
  const [inCell, setInCell] = useState(false);
  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const read = () => setInCell(activeTableCell() !== null);
    // On a focus-out the next element has the focus only once the event is over.
    const later = () => {
      clearTimeout(timer);
      timer = setTimeout(read, 0);
    };
    document.addEventListener("focusin", read);
    document.addEventListener("focusout", later);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("focusin", read);
      document.removeEventListener("focusout", later);
    };
  }, []);
  return inCell;
}

function cellFormatsNow(): ActiveFormats {
  const cell = activeTableCell();
  const sel = cell && tableCellSelection(cell);
  return cell && sel ? cellActiveFormats(cellEditingText(cell), sel.a, sel.b) : EMPTY_ACTIVE_FORMATS;
}

/**
 * The formats the toolbar shows as pressed: the editor's, which it reports
 * through `report`, or, while `inCell`, the focused cell's at its selection.
 */
export function useActiveFormats(inCell: boolean): { active: ActiveFormats; report: (f: ActiveFormats) => void } {
  const [editorFormats, setEditorFormats] = useState<ActiveFormats>(EMPTY_ACTIVE_FORMATS);
  const [cellFormats, setCellFormats] = useState<ActiveFormats>(EMPTY_ACTIVE_FORMATS);
  const report = useCallback((f: ActiveFormats) => setEditorFormats((prev) => (sameActiveFormats(prev, f) ? prev : f)), []);
  useEffect(() => {
    if (!inCell) return;
    const read = () => {
      const f = cellFormatsNow();
      setCellFormats((prev) => (sameActiveFormats(prev, f) ? prev : f));
    };
    read();
    document.addEventListener("selectionchange", read);
    document.addEventListener("input", read, true);
    return () => {
      document.removeEventListener("selectionchange", read);
      document.removeEventListener("input", read, true);
    };
  }, [inCell]);
  return { active: inCell ? cellFormats : editorFormats, report };
}

/** Runs a toolbar format in the focused table cell; false when no cell has the focus. */
export function formatInFocusedCell(format: string): boolean {
  const cell = activeTableCell();
  if (!cell) return false;
  applyTableCellFormat(cell, format);
  return true;
}
