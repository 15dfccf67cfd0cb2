import { closeBrackets } from "@codemirror/autocomplete";
import { history } from "@codemirror/commands";
import {
  bracketMatching,
  codeFolding,
  indentOnInput,
  indentUnit,
  syntaxHighlighting,
  type LanguageDescription,
} from "@codemirror/language";
import { search } from "@codemirror/search";
import { Compartment, EditorState, type Extension } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
  type ViewUpdate,
} from "@codemirror/view";
import { editorKeymap } from "./editorKeys";
import { editorTheme } from "./editorTheme";
import { editorHighlightStyle } from "./highlightStyle";
import { linkClickHandler } from "./linkClick";
import { markdownSupport } from "./markdownSupport";
import { modifierKeyClass } from "./modifierKeyClass";
import { outlineFlash } from "./outlineFlash";
import type { EditorKind, EditorMode } from "./types";

/** What the extension set depends on; a change of any of these rebuilds the view. */
export interface ExtensionOptions {
  mode: EditorMode;
  documentPath: string | null;
  kind: EditorKind;
  wrap: boolean;
}

/** Callbacks are read through these at call time, so changing one never rebuilds the view. */
export interface ExtensionCallbacks {
  onPaste(event: ClipboardEvent, view: EditorView): boolean;
  onDocChanged(update: ViewUpdate): void;
  onCursorLine(line: number): void;
  openExternal(url: string): void;
}

export function buildEditorExtensions(
  options: ExtensionOptions,
  callbacks: ExtensionCallbacks,
  languageSlot: Compartment,
  codeLanguages: readonly LanguageDescription[],
): Extension[] {
  const { mode, kind, wrap } = options;
  const ext: Extension[] = [];

  if (mode === "reading" && kind === "markdown") ext.push(EditorState.readOnly.of(true), EditorView.editable.of(false));

  ext.push(
    lineNumbers(),
    highlightActiveLineGutter(),
    highlightSpecialChars(),
    history(),
    drawSelection(),
    dropCursor(),
    rectangularSelection(),
    crosshairCursor(),
    EditorState.allowMultipleSelections.of(true),
    indentOnInput(),
    bracketMatching(),
  );

  if (kind === "text") {
    ext.push(languageSlot.of([]), codeFolding({ placeholderText: "\u22ef" }));
  } else {
    // The live preview (marks hidden away from the caret outside source mode) and the
    // bold/italic keys of the formatting commands join here when they are built.
    ext.push(markdownSupport(codeLanguages), linkClickHandler((url) => callbacks.openExternal(url)), modifierKeyClass);
  }

  ext.push(
    indentUnit.of("    "),
    syntaxHighlighting(editorHighlightStyle, { fallback: true }),
    highlightActiveLine(),
    closeBrackets(),
    search({}),
  );

  if (!(kind === "text" && !wrap)) ext.push(EditorView.lineWrapping);

  ext.push(
    EditorView.domEventHandlers({
      paste: (event, view) => callbacks.onPaste(event, view),
    }),
    EditorView.updateListener.of((update) => {
      if (update.docChanged) callbacks.onDocChanged(update);
      if (update.docChanged || update.selectionSet) {
        const head = update.state.selection.main.head;
        callbacks.onCursorLine(update.state.doc.lineAt(head).number);
      }
    }),
    keymap.of(editorKeymap(kind)),
    editorTheme(kind, mode),
    outlineFlash,
  );
  return ext;
}
