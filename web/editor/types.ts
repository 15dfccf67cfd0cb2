// The shapes the editor shares with its hosts: modes, document kinds, the
// changes it reports and the handle it hands out.
import type { EditorView } from "@codemirror/view";
import type { EditorFormat } from "./format/formatSpecs";
import type { SearchController } from "./find/searchController";

/** Display mode shared by every editor of the window. */
export type EditorMode = "live" | "source" | "reading";

/** Markdown notes get the Markdown tooling; every other file is a text document. */
export type EditorKind = "markdown" | "text";

export interface TextChange {
  from: number;
  to: number;
  insert: string;
}

export interface ScrollToLineOptions {
  flash?: boolean;
  focus?: boolean;
}

/** What the host may do to an editor it shows. Every method is inert while no view exists. */
export interface MarkdownEditorHandle {
  /** Runs a format command ("bold", "heading2", "taskList", "table", ...) on the main selection, then focuses; gives the lines it changed. */
  applyFormat(format: EditorFormat): number;
  insertText(text: string): void;
  replaceDocument(text: string): void;
  replaceRanges(changes: readonly TextChange[], expected: string): boolean;
  focusLine(line: number): void;
  scrollToLine(line: number, options?: ScrollToLineOptions): void;
  getCursorLine(): number;
  getSelectionText(): string;
  /** The editor's own text, which may be newer than what the host last heard through onChange. */
  getText(): string | null;
  undo(): void;
  redo(): void;
  focus(): void;
  /** The find controller bound to this editor (the find box drives it). */
  search: SearchController;
}

export type PasteHandler = (event: ClipboardEvent, view: EditorView) => boolean;
