// The rows a plan copy holds, shared by every plan view of the page.
import type { ClipboardRow } from "./edits";

// One plan clipboard for the page: every plan view shares it until the next copy or a reload.
let rows: ClipboardRow[] = [];

export function planClipboard(): ClipboardRow[] {
  return rows;
}

export function setPlanClipboard(next: ClipboardRow[]) {
  rows = next;
}
