// What a path opens as. Plain string rules, no editor code, so the shell,
// the documents module and tests can use them cheaply.

export const MARKDOWN_EXTENSIONS: readonly string[] = ["md", "markdown", "mdown", "mkd"];

export type EditorKind = "markdown" | "text";

/** The last path segment after "/" or "\". */
export function baseName(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? path : path.slice(i + 1);
}

/**
 * Lower-cased text after the last "." of the file name; "" when the name has
 * no "." or its only "." starts it (".hidden").
 */
export function fileExtension(path: string | null | undefined): string {
  if (!path) return "";
  const name = baseName(path);
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return "";
  return name.slice(dot + 1).toLowerCase();
}

export function editorKindForPath(path: string | null | undefined): EditorKind {
  if (!path) return "markdown";
  return MARKDOWN_EXTENSIONS.includes(fileExtension(path)) ? "markdown" : "text";
}

/** Plain text files that read as a note: a Knowledge Base entry can be made from them. */
const NOTE_TEXT_EXTENSIONS: readonly string[] = ["txt", "text"];

/** A Markdown or plain text note (not a picture, a mail or a program's file that merely opens as text). */
export function isNoteTextPath(path: string | null | undefined): boolean {
  const ext = fileExtension(path);
  return MARKDOWN_EXTENSIONS.includes(ext) || NOTE_TEXT_EXTENSIONS.includes(ext);
}

export function isHtmlPath(path: string | null | undefined): boolean {
  if (!path) return false;
  const ext = fileExtension(path);
  return ext === "html" || ext === "htm";
}

export function isEmailPath(path: string | null | undefined): boolean {
  if (!path) return false;
  const ext = fileExtension(path);
  return ext === "eml" || ext === "msg";
}
