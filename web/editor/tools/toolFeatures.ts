// The editor tools that join every editor: match marks for the find box,
// rectangular selection keys, font zoom, and the fold guides of text files.
import type { Extension } from "@codemirror/state";
import type { KeyBinding } from "@codemirror/view";
import { foldGuideGutter } from "./foldGuideGutter";
import { fontSizeTheme, fontZoomGestures, ZOOM_KEYS } from "./fontZoom";
import { rectangularSelectionKeymap, rectangularSelectionKeys } from "./rectangularSelectionKeys";
import { searchMatchHighlighter } from "../find/searchMatchHighlighter";

export function toolExtensions(kind: "markdown" | "text"): Extension[] {
  return [rectangularSelectionKeys, fontSizeTheme(), fontZoomGestures, searchMatchHighlighter, kind === "text" ? foldGuideGutter : []];
}

/** Zoom keys first (they go before the library's defaults), then the rectangle keys. */
export const TOOL_KEYS: readonly KeyBinding[] = [...ZOOM_KEYS, ...rectangularSelectionKeymap];
