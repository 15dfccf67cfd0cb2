// The exports' public entry. The typography settings are light and read at
// once; each exporter (print and PDF, Word, Markdown with embedded pictures,
// the phone's share sheet) and the settings page load only when used, so
// their libraries stay out of the first load.
export { DOCX_STYLE_OPTIONS, docxPresetFonts, type DocxFontSet } from "./typography";
export type { ShareFormat } from "./shareExport";
export const loadPdfExport = () => import("./pdf");
export const loadDocxExport = () => import("./docx");
export const loadMarkdownEmbeddedExport = () => import("./markdownEmbedded");
export const loadShareExport = () => import("./shareExport");
export const loadExportSettings = () => import("./ExportSettings").then((m) => m.ExportSettings);
