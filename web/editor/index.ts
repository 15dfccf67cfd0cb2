// The editor's public entry: the shell and other views import the editor from
// here only. Editor features are listed in ./features.ts (per document kind
// and per mode); the composition and its compartments are in ./extensions.ts.
export { MarkdownEditor, type MarkdownEditorProps } from "./MarkdownEditor";
export type { EditorKind, EditorMode, MarkdownEditorHandle, PasteHandler, ScrollToLineOptions, TextChange } from "./types";
export { editorKindForPath, fileExtension, isEmailPath, isHtmlPath } from "./fileTypes";
export { EDITOR_LANGUAGES, loadSyntaxLanguage, OPEN_FILE_FILTERS, syntaxLanguageForPath } from "./languages";
export { flushPendingEditorChanges } from "./pendingChanges";
export { htmlToMarkdown } from "./htmlToMarkdown";
export type { ActiveFormats, EditorFormat } from "./formatSpecs";
export { EMPTY_ACTIVE_FORMATS, sameActiveFormats } from "./formatSpecs";
export { activeTableCell, applyTableCellFormat, insertCellLineBreak, replaceInTableCell, tableCellSelection } from "./tableCellCommands";
export { cellActiveFormats } from "./cellInline";
