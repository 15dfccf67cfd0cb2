// What the format toolbar asks for, as data: the name of the format pressed.
// The names are the editor's formatting commands; `runFormatRequest` hands one
// to the editor, and is the one place that knows how.

export type FormatRequest =
  | "bold" | "italic" | "strike" | "highlight" | "inlineCode"
  | "paragraph" | "heading1" | "heading2" | "heading3" | "heading4" | "heading5" | "heading6"
  | "bulletList" | "numberedList" | "taskList" | "blockquote" | "fixNumbering"
  | "link" | "image" | "codeBlock" | "table" | "horizontalRule";

/** The formats active at the selection, as the toolbar shows them. */
export interface ToolbarActiveFormats {
  formats: ReadonlySet<string>;
  heading: number;
}

export const TABLE_CELL_FORMATS: ReadonlySet<FormatRequest> = new Set([
  "bold", "italic", "strike", "highlight", "inlineCode", "link", "image",
]);

export interface FormatTarget {
  /** Gives the number of lines the command changed. */
  applyFormat?(format: FormatRequest): number | void;
}

/** Runs a toolbar request on an editor; null when the editor has no formatting commands. */
export function runFormatRequest(editor: object | null, format: FormatRequest): { changedLines: number } | null {
  const target = editor as FormatTarget | null;
  if (typeof target?.applyFormat !== "function") return null;
  return { changedLines: target.applyFormat(format) ?? 0 };
}

/** The status line after a toolbar format: what the command changed. */
export function formatStatus(format: FormatRequest, changedLines: number): string {
  if (format !== "fixNumbering") return "Inserted Markdown formatting";
  if (changedLines === 0) return "List numbering is already in order";
  return `List numbering fixed on ${changedLines} line${changedLines === 1 ? "" : "s"} (Ctrl+Z to undo)`;
}
