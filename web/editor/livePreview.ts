// The live preview: tables as widgets, then the decorations of everything
// else. Source mode passes hideMarkers false and gets plain Markdown.
import type { Extension } from "@codemirror/state";
import { previewDecorations } from "./previewDecorations";
import { tableField } from "./tableField";

export interface LivePreviewOptions {
  hideMarkers?: boolean;
  documentPath?: string | null;
}

export function livePreview({ hideMarkers = true, documentPath = null }: LivePreviewOptions = {}): Extension {
  if (!hideMarkers) return [];
  return [tableField(true, documentPath), previewDecorations];
}
