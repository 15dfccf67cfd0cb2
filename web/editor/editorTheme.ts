// The editor's look, taken from the page's theme variables so a theme change
// repaints it without rebuilding the view.
import { EditorView } from "@codemirror/view";
import type { EditorKind, EditorMode } from "./types";

/** The editor paints itself with the theme variables of the page. */
export function editorTheme(kind: EditorKind, mode: EditorMode) {
  const readingFont = kind === "markdown" && mode !== "source";
  return EditorView.theme({
    "&": { height: "100%", color: "var(--text)", backgroundColor: "var(--editor-bg)" },
    ".cm-scroller": {
      fontFamily: readingFont ? "var(--font-read)" : "var(--font-editor)",
      fontSize: "var(--editor-font-size, 15px)",
      lineHeight: kind === "markdown" ? "1.7" : "1.5",
    },
    ".cm-content": { padding: "24px 28px 48px 0", caretColor: "var(--accent)" },
    ".cm-line": { paddingLeft: "0", paddingRight: "0" },
    "&.cm-focused .cm-selectionBackground, .cm-selectionBackground, .cm-selectionLayer .cm-selectionBackground, ::selection":
      { backgroundColor: "var(--selection) !important" },
    "&.cm-focused": { outline: "none" },
    ".cm-gutters": {
      backgroundColor: "var(--editor-bg)",
      color: "var(--muted)",
      borderRight: "1px solid var(--border)",
      marginRight: "14px",
    },
    ".cm-activeLineGutter": { backgroundColor: "var(--surface-strong)", color: "var(--text)" },
    ".cm-activeLine": { backgroundColor: "var(--active-line)" },
  });
}
