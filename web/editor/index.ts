// The editor's public entry: the shell and other views import the editor from
// here only. Editor features are listed in ./features.ts (per document kind
// and per mode); the composition and its compartments are in ./extensions.ts.
export { MarkdownEditor, type MarkdownEditorProps } from "./MarkdownEditor";
export type { EditorKind, EditorMode, MarkdownEditorHandle, PasteHandler, ScrollToLineOptions, TextChange } from "./types";
export { editorKindForPath, fileExtension, isEmailPath, isHtmlPath } from "./syntax/fileTypes";
export { EDITOR_LANGUAGES, loadSyntaxLanguage, OPEN_FILE_FILTERS, syntaxLanguageForPath } from "./syntax/languages";
export { flushPendingEditorChanges } from "./pendingChanges";
export { htmlToMarkdown } from "../common/htmlToMarkdown";
export { DEFAULT_EDITOR_FONT_SIZE, getEditorFontSize, onEditorFontSizeChange, setEditorFontSize } from "./tools/fontZoom";
export type { ActiveFormats, EditorFormat } from "./format/formatSpecs";
export { EMPTY_ACTIVE_FORMATS, sameActiveFormats } from "./format/formatSpecs";
export { activeTableCell, applyTableCellFormat, cellEditingText, insertCellLineBreak, insertInFocusedCell, replaceInTableCell, tableCellSelection } from "./table/tableCellCommands";
export { cellActiveFormats } from "./table/cellInline";
export { formatInFocusedCell, useActiveFormats, useTableCellFocus } from "./table/tableCellFocus";
// The tools around the editor: find box, outline, toolbars, dialogs and the actions a host runs for them.
export { FindReplaceDialog, findSeed } from "./find/FindReplaceDialog";
export type { SearchController, SearchCounts } from "./find/searchController";
export { OutlinePanel } from "./outline/OutlinePanel";
export { useOutline, type PreviewOutlineFeed } from "./outline/useOutline";
export type { OutlineFeed } from "./outline/outlineFeed";
export type { OutlineHeading } from "./outline/outlineHeadings";
export { OUTLINE_SHORTCUT_LABEL } from "./outline/outlineModel";
export { loadOutlineSettings, outlineAvailability, saveOutlineSettings, type OutlineSettings } from "./outline/outlineSettings";
export { FormatToolbar, type OutlineToggle } from "./format/FormatToolbar";
export { LanguageToolbar } from "./syntax/LanguageToolbar";
export { InsertImageDialog } from "./images/InsertImageDialog";
export { QrDialog } from "./tools/QrDialog";
export { TokenGenerator } from "./tools/TokenGenerator";
export { PLAIN_TEXT, SYNTAX_LANGUAGE_NAMES } from "./syntax/languages";
export type { QrContent } from "./tools/qrPayload";
export { formatStatus, runFormatRequest, type FormatRequest } from "./format/formatRequest";
export { imageMarkdown } from "./images/imageLink";
export { BEAUTIFY_LABELS, beautifyKindFor, beautifyText } from "./tools/beautify";
export {
  beautifyDocument,
  copyQrCode,
  insertGeneratedToken,
  insertQrCode,
  insertTokenWithStoredOptions,
  type TokenPlace,
} from "./tools/toolActions";
export { createPasteHandler, imageFolderFor, type PasteDeps, type PasteTarget } from "./images/pasteHandler";
export {
  applyReplacements,
  copyImagesForMove,
  countEmbeddedImages,
  dataUriBytes,
  extractEmbeddedImages,
  formatBytes,
  imageRefs,
  isDataImage,
  isRelativeImage,
  type ImageRewrite,
  type Replacement,
} from "./images/embeddedImages";
export { imageDataUri, imageFolder, localImageUrl, resolveImagePath } from "./images/imagePaths";
export { blobToImageData, bytesToBase64, downscaleToJpeg, fetchImageData, saveImage, type ImageData } from "./images/pasteImages";
export { cachedMermaid, renderMermaid } from "./diagrams/mermaid";
export { fixListNumbering } from "./lists/listNumbering";
