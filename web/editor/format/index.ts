// Formatting commands, the formats active at the selection and the toolbar that shows them.
export type { ActiveFormats, EditorFormat } from "./formatSpecs";
export { EMPTY_ACTIVE_FORMATS, sameActiveFormats } from "./formatSpecs";
export { FormatToolbar, type OutlineToggle } from "./FormatToolbar";
export { formatStatus, runFormatRequest, type FormatRequest } from "./formatRequest";
