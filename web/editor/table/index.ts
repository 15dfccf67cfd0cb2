// Pipe tables drawn as tables, with cells edited in place; what the host needs
// to format, search and insert into the focused cell.
export { activeTableCell, applyTableCellFormat, cellEditingText, insertCellLineBreak, insertInFocusedCell, replaceInTableCell, tableCellSelection } from "./tableCellCommands";
export { cellActiveFormats } from "./cellInline";
export { cellImageUrl } from "./cellRender";
export { formatInFocusedCell, useActiveFormats, useTableCellFocus } from "./tableCellFocus";
