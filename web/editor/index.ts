// The editor's public entry: the shell and other views import the editor from
// here only. Editor features are listed in ./features.ts (per document kind
// and per mode); the composition and its compartments are in ./extensions.ts.
// Each concept has a folder of its own whose index says what it offers.
export { MarkdownEditor, type MarkdownEditorProps } from "./MarkdownEditor";
export type { EditorKind, EditorMode, MarkdownEditorHandle, PasteHandler, ScrollToLineOptions, TextChange } from "./types";
export { useEditorTools, type EditorTools, type EditorToolsDocument, type EditorToolsOptions } from "./useEditorTools";
export { DocumentRegistry, NoteDocument, type DocumentView } from "./noteDocument";
export * from "./syntax";
export * from "./format";
export * from "./table";
// The tools around the editor: find box, outline, toolbars, dialogs and the actions a host runs for them.
export * from "./find";
export * from "./outline";
export * from "./lists";
export * from "./tools";
export * from "./images";
export * from "./diagrams";
export * from "./failure";
export { useSettledText, type TextSource } from "./useSettledText";
// How a "#fragment" link names a heading, for documents made from a note.
export { headingSlug } from "./preview";
export { foldText, textContains } from "./textTree";
