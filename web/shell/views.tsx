// The views a tab can show, by the kind of file it holds. The first entry
// whose `matches` accepts the tab shows it; the Markdown and text editor is the
// last and takes everything else. A new viewer (HTML preview, e-mail, plan,
// ...) is one entry here, placed before the editor.
import type { ReactNode } from "react";
import {
  EDITOR_LANGUAGES,
  editorKindForPath,
  isEmailPath,
  loadSyntaxLanguage,
  MarkdownEditor,
  syntaxLanguageForPath,
  type EditorMode,
  type MarkdownEditorHandle,
} from "../editor";
import type { Tab } from "./tabs";

/** What the shell hands a view for one tab. */
export type TabViewProps = {
  tab: Tab;
  active: boolean;
  mode: EditorMode;
  wrap: boolean;
  /** The caret line to restore when the tab is shown (null while hidden). */
  cursorLine: number | null;
  onCursorLine: (line: number) => void;
  /** The view's new text for the tab. */
  onChange: (text: string) => void;
  /** Views that edit text hand the shell their editor (undo, focus, caret). */
  editorRef: (h: MarkdownEditorHandle | null) => void;
};

export type TabView = {
  id: string;
  matches: (tab: Tab) => boolean;
  /** Whether the Save / Save As / Export menu shows above the view. */
  fileActions: boolean;
  render: (props: TabViewProps) => ReactNode;
};

const emailView: TabView = {
  id: "email",
  matches: (tab) => isEmailPath(tab.path),
  fileActions: false,
  render: () => (
    <div className="editor-empty">E-mail messages open in the e-mail viewer, which is not available in this build yet.</div>
  ),
};

const editorView: TabView = {
  id: "editor",
  matches: () => true,
  fileActions: true,
  render: (p) => (
    <MarkdownEditor
      ref={p.editorRef}
      content={p.tab.content}
      onChange={p.onChange}
      cursorLine={p.cursorLine}
      onCursorLine={p.onCursorLine}
      mode={p.mode}
      documentPath={p.tab.path}
      kind={editorKindForPath(p.tab.path ?? p.tab.name)}
      language={p.tab.language ?? syntaxLanguageForPath(p.tab.path ?? p.tab.name)}
      wrap={p.wrap}
      reloadKey={p.tab.extReload ?? 0}
      loadLanguage={loadSyntaxLanguage}
      codeLanguages={EDITOR_LANGUAGES}
    />
  ),
};

export const TAB_VIEWS: readonly TabView[] = [emailView, editorView];

export function viewForTab(tab: Tab): TabView {
  return TAB_VIEWS.find((v) => v.matches(tab)) ?? editorView;
}
