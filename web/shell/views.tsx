// The views a tab can show, by the kind of file it holds. The first entry
// whose `matches` accepts the tab shows it; the Markdown and text editor is the
// last and takes everything else. A new viewer (HTML preview, e-mail, plan,
// ...) is one entry here, placed before the editor.
import { defaultExportPath } from "../common/exportPaths";
import { useSyncExternalStore, type ComponentProps, type ReactNode } from "react";
import {
  EDITOR_LANGUAGES,
  editorKindForPath,
  isEmailPath,
  isHtmlPath,
  loadSyntaxLanguage,
  MarkdownEditor,
  syntaxLanguageForPath,
  type EditorMode,
  type MarkdownEditorHandle,
  type NoteDocument,
  type ActiveFormats,
  type OutlineFeed,
  type OutlineToggle,
  type PreviewOutlineFeed,
  type PasteHandler,
} from "../editor";
import { loadEmailView, type EmailViewServices } from "../viewers";
import { openExternal, readFileBytes } from "../files";
import { HtmlTabView } from "./HtmlTabView";
import { confirmAsk } from "../ui/prompt";
import { hasPlanBlock, type PlanMode } from "../plan";
import type { Tab } from "./tabs";
import { lazyComponent } from "../ui/lazyComponent";

// Views other than the editor load when a tab first shows one.
const EmailView = lazyComponent(loadEmailView);
const PlanView = lazyComponent(() => import("../plan").then((m) => m.PlanView));

/** What the shell hands a view for one tab. */
export type TabViewProps = {
  tab: Tab;
  active: boolean;
  mode: EditorMode;
  wrap: boolean;
  /** The caret line to restore when the tab is shown (null while hidden). */
  cursorLine: number | null;
  onCursorLine: (line: number) => void;
  /** The view's new text for the tab (views that edit outside the text editor). */
  onChange: (text: string) => void;
  /** The tab's document: the text editor shows and edits it. */
  document: NoteDocument;
  /** Views that edit text hand the shell their editor (undo, focus, caret). */
  editorRef: (h: MarkdownEditorHandle | null) => void;
  /** Changes this tab's record (a view's own fields, such as the HTML view mode). */
  onPatchTab: (patch: (t: Tab) => Tab) => void;
  /** A short message in the status bar. */
  onStatus: (text: string) => void;
  /** The paste into a note or an HTML file (pictures, web content). */
  onPaste?: PasteHandler;
  /** Opens a file in a tab, or brings its tab forward. */
  onOpenPath: (path: string) => Promise<void>;
  /** Save, Save As and Export, for views that draw their own toolbar. */
  fileActions: ReactNode;
  /** A new text from a view that edits outside the text editor: kept in the tab's content history. */
  onRecord: (text: string) => void;
  /** The outline's receiver while an outline is shown for this tab. */
  outline: OutlineFeed | null;
  /** Told the formats active at the selection, for the format toolbar (the active tab only). */
  onActiveFormats: ((formats: ActiveFormats) => void) | null;
  /** The same receiver for an HTML tab's preview, and the outline's toggle for its toolbar. */
  previewOutline: PreviewOutlineFeed | null;
  outlineToggle?: OutlineToggle;
  onPreviewJump: (jump: ((index: number) => void) | null) => void;
  /** The plan view's mode ("tasks" or "resources"), which the plan exports follow. */
  onPlanMode: (mode: PlanMode) => void;
  /** The plan view's mode as this tab last reported it, for a view built again. */
  planMode: PlanMode;
};

export type TabView = {
  id: string;
  matches: (tab: Tab) => boolean;
  /** Whether the Save / Save As / Export menu shows above the view. */
  fileActions: boolean;
  render: (props: TabViewProps) => ReactNode;
};

const EMAIL_SERVICES: EmailViewServices = { readFileBytes, confirmAsk, openExternal, defaultExportPath };

const emailView: TabView = {
  id: "email",
  matches: (tab) => isEmailPath(tab.path),
  fileActions: false,
  render: (p) =>
    p.tab.path ? (
      <EmailView path={p.tab.path} onStatus={p.onStatus} onOpenPath={p.onOpenPath} services={EMAIL_SERVICES} />
    ) : null,
};

// The HTML toolbar carries the file actions itself, in front of its own buttons.
const htmlView: TabView = {
  id: "html",
  matches: (tab) => isHtmlPath(tab.path ?? tab.name),
  fileActions: false,
  render: (p) => (
    <HtmlTabView
      tab={p.tab}
      active={p.active}
      editor={editorView.render(p)}
      document={p.document}
      fileActions={p.fileActions}
      onPatchTab={p.onPatchTab}
      onStatus={p.onStatus}
      previewOutline={p.previewOutline}
      outlineToggle={p.outlineToggle}
      onPreviewJump={p.onPreviewJump}
    />
  ),
};

/** Whether the tab's text holds a plan block, as its record last took it from the document. */
export function holdsPlan(tab: Tab): boolean {
  return tab.plan ?? hasPlanBlock(tab.openedText);
}

/** A Markdown note with a plan block shows as a plan unless its tab was switched to the source. */
export function showsAsPlan(tab: Tab): boolean {
  return tab.planView !== "source" && editorKindForPath(tab.path ?? tab.name) === "markdown" && holdsPlan(tab);
}

// No text editor holds the document while the plan shows it: its only changes are the plan's own
// edits, undo and reloads, and each is drawn at once.
function PlanTabView(p: { document: NoteDocument } & Omit<ComponentProps<typeof PlanView>, "content">) {
  const { document, ...rest } = p;
  const text = useSyncExternalStore(
    (listener) => document.subscribe(listener),
    () => document.getText(),
  );
  return <PlanView content={text} {...rest} />;
}

const planView: TabView = {
  id: "plan",
  matches: showsAsPlan,
  fileActions: false,
  render: (p) => (
    <PlanTabView
      document={p.document}
      onChange={p.onRecord}
      onSwitchToSource={() => p.onPatchTab((t) => ({ ...t, planView: "source" }))}
      onModeChange={p.onPlanMode}
      initialMode={p.planMode}
      fileActions={p.fileActions}
    />
  ),
};

const editorView: TabView = {
  id: "editor",
  matches: () => true,
  fileActions: true,
  render: (p) => (
    <MarkdownEditor
      ref={p.editorRef}
      document={p.document}
      cursorLine={p.cursorLine}
      onCursorLine={p.onCursorLine}
      mode={p.mode}
      documentPath={p.tab.path}
      kind={editorKindForPath(p.tab.path ?? p.tab.name)}
      language={p.tab.language ?? syntaxLanguageForPath(p.tab.path ?? p.tab.name)}
      wrap={p.wrap}
      loadLanguage={loadSyntaxLanguage}
      codeLanguages={EDITOR_LANGUAGES}
      outline={p.outline}
      onActiveFormats={p.onActiveFormats}
      onPaste={p.onPaste}
    />
  ),
};

export const TAB_VIEWS: readonly TabView[] = [emailView, htmlView, planView, editorView];

export function viewForTab(tab: Tab): TabView {
  return TAB_VIEWS.find((v) => v.matches(tab)) ?? editorView;
}
