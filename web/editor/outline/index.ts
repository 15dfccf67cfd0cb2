// The outline of a note's headings: its panel, the feed the editor and the
// preview report to, and its settings.
export { OutlinePanel } from "./OutlinePanel";
export { useOutline, type PreviewOutlineFeed } from "./useOutline";
export type { OutlineFeed } from "./outlineFeed";
export type { OutlineHeading } from "./outlineHeadings";
export { OUTLINE_SHORTCUT_LABEL } from "./outlineModel";
export { loadOutlineSettings, outlineAvailability, saveOutlineSettings, type OutlineSettings } from "./outlineSettings";
