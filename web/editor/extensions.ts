// The editor's composition. The view is built once per document; everything
// that may change while it is open sits in a compartment of its own and is
// reconfigured in place, so a change of mode, wrapping, kind or read-only
// state keeps the text, the selection and the undo history.
import { closeBrackets } from "@codemirror/autocomplete";
import { history } from "@codemirror/commands";
import { bracketMatching, indentOnInput, indentUnit, syntaxHighlighting, type LanguageDescription } from "@codemirror/language";
import { search } from "@codemirror/search";
import { Compartment, EditorState, type Extension, type StateEffect } from "@codemirror/state";
import {
  crosshairCursor,
  drawSelection,
  dropCursor,
  EditorView,
  gutters,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
} from "@codemirror/view";
import { editorKeymap } from "./editorKeys";
import { editorTheme } from "./editorTheme";
import { editorHighlightStyle } from "./syntax/highlightStyle";
import { EditorSlots, type ExtensionCallbacks, type FeatureContext } from "./featureContext";
import { kindFeatures, modeFeatures } from "./features";
import { outlineFlash } from "./outline/outlineFlash";
import { outlineFeedPlugin } from "./outline/outlineFeed";
import { TOOL_KEYS } from "./tools/toolFeatures";
import type { EditorKind, EditorMode } from "./types";

export { EditorSlots, type ExtensionCallbacks };

/** What may change while a document stays open; each part has its own compartment. */
export interface EditorConfig {
  mode: EditorMode;
  kind: EditorKind;
  wrap: boolean;
}

function readOnlyFor({ mode, kind }: EditorConfig): Extension {
  return mode === "reading" && kind === "markdown" ? [EditorState.readOnly.of(true), EditorView.editable.of(false)] : [];
}

/*
 * Wrapped lines never scroll sideways, so the gutters need not stay pinned to
 * the left edge. A pinned (sticky) gutter inside the scroller made WebKit
 * redo far more of each frame: typing in a 1 MB note took a third longer
 * from key to painted frame than with the gutter scrolling with the text.
 * Unwrapped text documents keep it pinned, so line numbers stay in view
 * when a long line is scrolled.
 */
function wrapFor({ kind, wrap }: EditorConfig): Extension {
  return kind === "text" && !wrap ? [] : [EditorView.lineWrapping, gutters({ fixed: false })];
}

type SlotPart = {
  slot: (s: EditorSlots) => Compartment;
  /** Which parts of the configuration this slot's content depends on. */
  dependsOn: readonly (keyof EditorConfig)[];
  content: (config: EditorConfig, ctx: FeatureContext) => Extension;
};

const PARTS: Record<"readOnly" | "kind" | "mode" | "wrap" | "keys" | "theme", SlotPart> = {
  readOnly: { slot: (s) => s.readOnly, dependsOn: ["mode", "kind"], content: readOnlyFor },
  kind: { slot: (s) => s.kind, dependsOn: ["kind"], content: (c, ctx) => kindFeatures(c.kind).map((f) => f(ctx)) },
  mode: {
    slot: (s) => s.mode,
    dependsOn: ["mode", "kind"],
    content: (c, ctx) => modeFeatures(c.mode, c.kind).map((f) => f(ctx)),
  },
  wrap: { slot: (s) => s.wrap, dependsOn: ["kind", "wrap"], content: wrapFor },
  keys: { slot: (s) => s.keys, dependsOn: ["kind"], content: (c) => keymap.of(editorKeymap(c.kind, TOOL_KEYS)) },
  theme: { slot: (s) => s.theme, dependsOn: ["kind", "mode"], content: (c) => editorTheme(c.kind, c.mode) },
};

export function buildEditorExtensions(
  config: EditorConfig,
  callbacks: ExtensionCallbacks,
  slots: EditorSlots,
  codeLanguages: readonly LanguageDescription[],
): Extension[] {
  const ctx: FeatureContext = { callbacks, slots, codeLanguages };
  const part = (name: keyof typeof PARTS) => PARTS[name].slot(slots).of(PARTS[name].content(config, ctx));
  return [
    part("readOnly"),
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
    part("kind"),
    part("mode"),
    indentUnit.of("    "),
    syntaxHighlighting(editorHighlightStyle, { fallback: true }),
    highlightActiveLine(),
    closeBrackets(),
    search({}),
    part("wrap"),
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
    part("keys"),
    part("theme"),
    outlineFlash,
    outlineFeedPlugin(
      () => callbacks.outline(),
      () => (state) => callbacks.readHeadings(state),
    ),
  ];
}

/** The effects that bring a view built with `prev` to `next`: only the compartments whose inputs changed. */
export function reconfigureEditor(
  prev: EditorConfig,
  next: EditorConfig,
  callbacks: ExtensionCallbacks,
  slots: EditorSlots,
  codeLanguages: readonly LanguageDescription[],
): StateEffect<unknown>[] {
  const ctx: FeatureContext = { callbacks, slots, codeLanguages };
  const effects: StateEffect<unknown>[] = [];
  for (const part of Object.values(PARTS)) {
    if (part.dependsOn.some((key) => prev[key] !== next[key])) {
      effects.push(part.slot(slots).reconfigure(part.content(next, ctx)));
    }
  }
  return effects;
}
