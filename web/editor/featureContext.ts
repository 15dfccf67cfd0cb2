// What the editor's features are built from: the host's callbacks, read at call
// time, and the compartments of the view. The composition (./extensions.ts) and
// the feature lists (./features.ts) both build on these.
import type { LanguageDescription } from "@codemirror/language";
import { Compartment, type EditorState, type Extension } from "@codemirror/state";
import type { EditorView, ViewUpdate } from "@codemirror/view";
import type { ActiveFormats } from "./format/formatSpecs";
import type { OutlineFeed } from "./outline/outlineFeed";
import type { OutlineHeading } from "./outline/outlineHeadings";

/** Callbacks are read through these at call time, so changing one never touches the view. */
export interface ExtensionCallbacks {
  onPaste(event: ClipboardEvent, view: EditorView): boolean;
  onDocChanged(update: ViewUpdate): void;
  onCursorLine(line: number): void;
  openExternal(url: string): void;
  /** The note's path, for images that tables show beside it. */
  documentPath?(): string | null;
  /** The host's receiver of the formats active at the selection, or null when it wants none. */
  activeFormatsReceiver?(): ((formats: ActiveFormats) => void) | null;
  /** The outline's receiver, or null while no outline is shown. */
  outline(): OutlineFeed | null;
  /** The headings of the document as it is now (none for most text files). */
  readHeadings(state: EditorState): OutlineHeading[];
}

/** The compartments of one view (one set per editor). */
export class EditorSlots {
  readonly readOnly = new Compartment();
  readonly kind = new Compartment();
  readonly mode = new Compartment();
  readonly wrap = new Compartment();
  readonly keys = new Compartment();
  readonly theme = new Compartment();
  /** The syntax of a text document, loaded lazily by the host. */
  readonly language = new Compartment();
}

/** What a feature may read when it is built. */
export interface FeatureContext {
  callbacks: ExtensionCallbacks;
  slots: EditorSlots;
  codeLanguages: readonly LanguageDescription[];
}

export type Feature = (ctx: FeatureContext) => Extension;
