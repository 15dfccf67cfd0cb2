// The live preview: tables as widgets, then the decorations of everything
// else. Source mode passes hideMarkers false and gets plain Markdown.
import type { Extension } from "@codemirror/state";
import { previewDecorations } from "./previewDecorations";
import { tableField } from "../table/tableField";

export interface LivePreviewOptions {
  hideMarkers?: boolean;
  /** The note's path, read when a table is drawn (a note may be saved under a new name while open). */
  documentPath?: () => string | null;
}

export function livePreview({ hideMarkers = true, documentPath = () => null }: LivePreviewOptions = {}): Extension {
  if (!hideMarkers) return [];
  return [tableField(true, documentPath), previewDecorations];
}
