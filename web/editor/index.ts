// The editor's public entry: the shell and other views import the editor from
// here only. Editor features are listed in ./features.ts (per document kind
// and per mode); the composition and its compartments are in ./extensions.ts.
export { MarkdownEditor, type MarkdownEditorProps } from "./MarkdownEditor";
export type { EditorKind, EditorMode, MarkdownEditorHandle, PasteHandler, ScrollToLineOptions, TextChange } from "./types";
export { editorKindForPath, fileExtension, isEmailPath, isHtmlPath } from "./fileTypes";
export { EDITOR_LANGUAGES, loadSyntaxLanguage, OPEN_FILE_FILTERS, syntaxLanguageForPath } from "./languages";
export { flushPendingEditorChanges } from "./pendingChanges";
export { htmlToMarkdown } from "./htmlToMarkdown";
export { DEFAULT_EDITOR_FONT_SIZE, getEditorFontSize, onEditorFontSizeChange, setEditorFontSize } from "./fontZoom";
export type { ActiveFormats, EditorFormat } from "./formatSpecs";
export { EMPTY_ACTIVE_FORMATS, sameActiveFormats } from "./formatSpecs";
export { activeTableCell, applyTableCellFormat, cellEditingText, insertCellLineBreak, insertInFocusedCell, replaceInTableCell, tableCellSelection } from "./tableCellCommands";
export { cellActiveFormats } from "./cellInline";
export { formatInFocusedCell, useActiveFormats, useTableCellFocus } from "./tableCellFocus";
// The tools around the editor: find box, outline, toolbars, dialogs and the actions a host runs for them.
export { FindReplaceDialog, findSeed } from "./FindReplaceDialog";
export type { SearchController, SearchCounts } from "./searchController";
export { OutlinePanel } from "./OutlinePanel";
export { useOutline, type PreviewOutlineFeed } from "./useOutline";
export type { OutlineFeed } from "./outlineFeed";
export type { OutlineHeading } from "./outlineHeadings";
export { OUTLINE_SHORTCUT_LABEL } from "./outlineModel";
export { loadOutlineSettings, outlineAvailability, saveOutlineSettings, type OutlineSettings } from "./outlineSettings";
export { FormatToolbar, type OutlineToggle } from "./FormatToolbar";
export { LanguageToolbar } from "./LanguageToolbar";
export { InsertImageDialog } from "./InsertImageDialog";
export { QrDialog } from "./QrDialog";
export { TokenGenerator } from "./TokenGenerator";
export { PLAIN_TEXT, SYNTAX_LANGUAGE_NAMES } from "./languages";
export type { QrContent } from "./qrPayload";
export { formatStatus, runFormatRequest, type FormatRequest } from "./formatRequest";
export { imageMarkdown } from "./imageLink";
export { BEAUTIFY_LABELS, beautifyKindFor, beautifyText } from "./beautify";
export {
  beautifyDocument,
  copyQrCode,
  insertGeneratedToken,
  insertQrCode,
  insertTokenWithStoredOptions,
  type TokenPlace,
} from "./toolActions";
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
export { fixListNumbering } from "./listNumbering";
