// Which exports a tab offers and what it exports as.
import { editorKindForPath, isHtmlPath } from "../editor";
import { MARKDOWN_EXPORT_ITEMS, TEXT_EXPORT_ITEMS, type ExportItem } from "./FileActionsMenu";

export type ExportKind = "markdown" | "html" | "text";

export function exportKindOf(tab: { path: string | null; name: string }): ExportKind {
  const p = tab.path ?? tab.name;
  if (editorKindForPath(p) === "markdown") return "markdown";
  return isHtmlPath(p) ? "html" : "text";
}

/** The name without its last extension; "Document" when nothing is left. */
export function exportBaseName(name: string): string {
  const dot = name.lastIndexOf(".");
  const base = dot < 0 ? name : name.slice(0, dot);
  return base.trim() ? base : "Document";
}

export function exportItemsFor(tab: { path: string | null; name: string }): readonly ExportItem[] {
  return exportKindOf(tab) === "markdown" ? MARKDOWN_EXPORT_ITEMS : TEXT_EXPORT_ITEMS;
}
