// The shell's own small state rules, kept out of the component so they read plainly.
import type { EditorMode } from "../editor";
import { isDirty, type Tab } from "./tabs";

export const EDITOR_MODE_STATUS: Readonly<Record<EditorMode, string>> = {
  live: "Live editor ready",
  source: "Source editor ready",
  reading: "Reading view",
};

/** The page title: the active tab's name, " *" while it has unsaved changes, then the product. */
export function windowTitle(tab: Tab | null): string {
  if (!tab) return "Zudoze";
  return `${tab.name}${isDirty(tab) ? " *" : ""} - Zudoze`;
}

/** The class of the editor panel for the mode and the active tab's kind. */
export function editorPanelClass(mode: EditorMode, activeIsMarkdown: boolean): string {
  if (mode === "reading" && activeIsMarkdown) return "reading-editor";
  if (mode === "source") return "source-editor";
  return "live-editor";
}

const PICTURE = /\.(png|jpe?g|gif|webp|bmp|avif|hei[cf])$/i;

/** Dropped paths split into folders, pictures and other files (folders known by the caller). */
export function splitDroppedFiles(files: readonly string[]): { pictures: string[]; others: string[] } {
  const pictures: string[] = [];
  const others: string[] = [];
  for (const f of files) (PICTURE.test(f) ? pictures : others).push(f);
  return { pictures, others };
}
