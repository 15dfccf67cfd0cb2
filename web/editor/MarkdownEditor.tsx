// The editor component every view of a note or text file mounts: it builds one
// CodeMirror view over the document it is given, keeps it in step with the
// props (mode, kind, language, wrapping) through compartments, and hands the
// host a small handle instead of the view itself.
import { redo as redoCommand, undo as undoCommand } from "@codemirror/commands";
import { languages as languageList } from "@codemirror/language-data";
import type { LanguageDescription } from "@codemirror/language";
import { EditorSelection, EditorState, StateEffect, type Extension } from "@codemirror/state";
import { EditorView, type ViewUpdate } from "@codemirror/view";
import { useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, type Ref } from "react";
import { cmd } from "../host";
import { buildEditorExtensions, EditorSlots, reconfigureEditor, type EditorConfig } from "./extensions";
import { applyFormat } from "./format/formatCommands";
import type { ActiveFormats } from "./format/formatSpecs";
import { flashLine } from "./outline/outlineFlash";
import { headingReaderFor, requestOutlineReport, type OutlineFeed } from "./outline/outlineFeed";
import { createSearchController } from "./find/searchController";
import type { NoteDocument } from "./noteDocument";
import type { EditorKind, EditorMode, MarkdownEditorHandle, PasteHandler } from "./types";
import { requestFocus } from "../ui/focusOwner";

export type { EditorKind, EditorMode, MarkdownEditorHandle } from "./types";

export interface MarkdownEditorProps {
  /**
   * The note's one document: the editor shows its text, records each edit in it
   * without copying the text, and takes outside text only through it. Another
   * document builds the view anew.
   */
  document: NoteDocument;
  mode: EditorMode;
  cursorLine?: number | null;
  onCursorLine?: (line: number) => void;
  documentPath?: string | null;
  kind?: EditorKind;
  language?: string | null;
  wrap?: boolean;
  onPaste?: PasteHandler;
  /** Resolves the syntax of a text document by language name; an empty result is plain text. */
  loadLanguage?: (name: string | null) => Promise<Extension>;
  /** Languages of fenced code in notes. */
  codeLanguages?: readonly LanguageDescription[];
  /** Told the formats active at the selection (for a toolbar's pressed buttons); null reports nothing. */
  onActiveFormats?: ((formats: ActiveFormats) => void) | null;
  /** Receives the headings and the reading position while an outline is shown. */
  outline?: OutlineFeed | null;
  ref?: Ref<MarkdownEditorHandle>;
}

const CURSOR_SECOND_PASS_MS = 120;

function clampLine(state: EditorState, line: number): number {
  const n = Math.round(Number.isFinite(line) ? line : 1);
  return Math.min(Math.max(1, n), state.doc.lines);
}

function openExternal(url: string) {
  cmd.openExternal({ url }).catch(() => undefined);
}

export function MarkdownEditor(props: MarkdownEditorProps) {
  const {
    document,
    mode,
    cursorLine = null,
    kind = "markdown",
    language = null,
    wrap = true,
    ref,
  } = props;

  const hostRef = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const propsRef = useRef(props);
  propsRef.current = props;
  const slots = useMemo(() => new EditorSlots(), []);
  // The configuration the view has now; a change reconfigures its compartments.
  const config = useRef<EditorConfig>({ mode, kind, wrap });
  const savedSelection = useRef<{ anchor: number; head: number } | null>(null);
  // The view built from the note's earlier editor state, until its first caret pass: its caret is the
  // user's own, newer than any line the shell asked for before.
  const carriedOn = useRef<EditorView | null>(null);
  const languageRequest = useRef(0);

  const callbacks = useMemo(
    () => ({
      onPaste: (event: ClipboardEvent, view: EditorView) => propsRef.current.onPaste?.(event, view) ?? false,
      onCursorLine: (line: number) => propsRef.current.onCursorLine?.(line),
      openExternal,
      documentPath: () => propsRef.current.documentPath ?? null,
      activeFormatsReceiver: () => propsRef.current.onActiveFormats ?? null,
      outline: () => propsRef.current.outline ?? null,
      readHeadings: (state: EditorState) => {
        const p = propsRef.current;
        return headingReaderFor(p.kind ?? "markdown", p.language)(state);
      },
      // A keystroke only hands the new state to the document: no copy of the text, no render.
      onDocChanged: (update: ViewUpdate) => propsRef.current.document.noteEdited(update.state),
    }),
    [],
  );

  // Built once per document: a change of mode, kind or wrapping reconfigures
  // the view below and keeps its text, selection and undo history.
  useLayoutEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const extensions = buildEditorExtensions(config.current, callbacks, slots, propsRef.current.codeLanguages ?? languageList);
    // A note an editor held before (its view was taken down while the Knowledge
    // Base or a settings page showed) carries on from that editor's state under
    // this one's extensions: the undo history and the caret come back with it.
    const prior = document.editorState();
    let state: EditorState;
    let selection: EditorSelection | undefined;
    if (prior) {
      state = prior.update({ effects: StateEffect.reconfigure.of(extensions) }).state;
      selection = state.selection;
    } else {
      // The document's own tree of lines, not a copy: what was worked out over it (the word count) holds for the editor's text.
      const doc = document.tree();
      const sel = savedSelection.current;
      selection = sel
        ? EditorSelection.single(Math.min(sel.anchor, doc.length), Math.min(sel.head, doc.length))
        : undefined;
      state = EditorState.create({ doc, extensions, selection });
    }
    const view = new EditorView({ state, parent: host });
    viewRef.current = view;
    carriedOn.current = prior ? view : null;
    const release = document.attach({ replace: (next) => replaceAll(view, next) }, view.state);
    if (selection) view.dispatch({ effects: EditorView.scrollIntoView(selection.main.head, { y: "center" }) });
    return () => {
      release(view.state);
      const main = view.state.selection.main;
      savedSelection.current = { anchor: main.anchor, head: main.head };
      view.destroy();
      viewRef.current = null;
    };
  }, [callbacks, slots, document]);

  useLayoutEffect(() => {
    const view = viewRef.current;
    const next: EditorConfig = { mode, kind, wrap };
    const prev = config.current;
    config.current = next;
    if (!view) return;
    const effects = reconfigureEditor(prev, next, callbacks, slots, propsRef.current.codeLanguages ?? languageList);
    // Lines change height between the modes: the text at the top of the view stays at the top.
    if (effects.length > 0) view.dispatch({ effects: [...effects, view.scrollSnapshot()] });
  }, [mode, kind, wrap, callbacks, slots]);

  // Syntax of text documents, loaded lazily; a late answer for a language no longer wanted is dropped.
  useEffect(() => {
    const view = viewRef.current;
    const load = propsRef.current.loadLanguage;
    if (!view || kind !== "text" || !load) return;
    const request = ++languageRequest.current;
    load(language)
      .catch(() => [] as Extension)
      .then((ext) => {
        if (request !== languageRequest.current || viewRef.current !== view) return;
        view.dispatch({ effects: slots.language.reconfigure(ext) });
      });
  }, [language, kind, slots]);

  // Caret to the requested line, twice: once the view has laid out, and again after late layout
  // shifts. The passes go through the page's focus owner, which skips them once the user has gone
  // into another field (a table cell, an entry's title); a pass is also skipped once the user has
  // typed or moved the caret, so it never pulls the keyboard away from fresh typing.
  useEffect(() => {
    if (cursorLine == null || !(cursorLine > 0)) return;
    const start = viewRef.current;
    if (!start) return;
    let doc = start.state.doc;
    let selection = start.state.selection;
    const keepCaret = carriedOn.current === start;
    carriedOn.current = null;
    return requestFocus({
      when: ["frame", CURSOR_SECOND_PASS_MS],
      target: () => start.contentDOM,
      stillWanted: () => viewRef.current === start && start.state.doc === doc && start.state.selection.eq(selection),
      run: () => {
        if (keepCaret) {
          start.dispatch({ effects: EditorView.scrollIntoView(start.state.selection.main.head, { y: "center" }) });
          start.focus();
        } else focusLineIn(start, cursorLine);
        doc = start.state.doc;
        selection = start.state.selection;
      },
    });
  }, [cursorLine]);

  const searchController = useMemo(() => createSearchController(viewRef), []);

  // An outline shown for a running editor hears its headings at once, not after the next edit.
  const outline = props.outline ?? null;
  useEffect(() => {
    if (outline) viewRef.current?.dispatch({ effects: requestOutlineReport.of(null) });
  }, [outline]);

  useImperativeHandle(
    ref,
    (): MarkdownEditorHandle => ({
      applyFormat(format) {
        const view = viewRef.current;
        return view ? applyFormat(view, format) : 0;
      },
      insertText(text) {
        const view = viewRef.current;
        if (!view) return;
        view.dispatch(view.state.replaceSelection(text), { scrollIntoView: true, userEvent: "input" });
        view.focus();
      },
      replaceDocument(text) {
        const view = viewRef.current;
        if (!view) return;
        const head = Math.min(view.state.selection.main.head, text.length);
        view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text }, selection: { anchor: head } });
        view.focus();
      },
      replaceRanges(changes, expected) {
        const view = viewRef.current;
        if (!view || view.state.doc.toString() !== expected) return false;
        view.dispatch({ changes: changes.map((c) => ({ from: c.from, to: c.to, insert: c.insert })) });
        return true;
      },
      focusLine(line) {
        const view = viewRef.current;
        if (view) focusLineIn(view, line);
      },
      scrollToLine(line, options = {}) {
        const view = viewRef.current;
        if (!view) return;
        const target = view.state.doc.line(clampLine(view.state, line));
        const reading = propsRef.current.mode === "reading";
        view.dispatch({
          selection: reading ? undefined : EditorSelection.cursor(target.from),
          effects: EditorView.scrollIntoView(target.from, { y: "start", yMargin: 8 }),
        });
        if (options.flash) flashLine(view, target.from);
        if (options.focus !== false && !reading) view.focus();
      },
      getCursorLine() {
        const view = viewRef.current;
        return view ? view.state.doc.lineAt(view.state.selection.main.head).number : 1;
      },
      getSelectionText() {
        const view = viewRef.current;
        if (!view) return "";
        const { from, to } = view.state.selection.main;
        return view.state.sliceDoc(from, to);
      },
      getText() {
        return viewRef.current ? viewRef.current.state.doc.toString() : null;
      },
      undo() {
        const view = viewRef.current;
        if (!view) return;
        undoCommand(view);
        view.focus();
      },
      redo() {
        const view = viewRef.current;
        if (!view) return;
        redoCommand(view);
        view.focus();
      },
      focus() {
        viewRef.current?.focus();
      },
      search: searchController,
    }),
    [searchController],
  );

  return <div className="editor-host" ref={hostRef} data-mode={mode} data-kind={kind} />;
}

function replaceAll(view: EditorView, text: string) {
  view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
}

function focusLineIn(view: EditorView, line: number) {
  const target = view.state.doc.line(clampLine(view.state, line));
  view.dispatch({
    selection: EditorSelection.cursor(target.from),
    effects: EditorView.scrollIntoView(target.from, { y: "center" }),
  });
  view.focus();
}

export default MarkdownEditor;
