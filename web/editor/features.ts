// Where editor features are listed. A feature is a CodeMirror extension (one
// concept a file, like ./outline/outlineFlash.ts); to add one, import it here and put
// it in the list for the document kind or the mode it belongs to. Switching
// mode or kind swaps these lists in place, without rebuilding the view.
import { codeFolding } from "@codemirror/language";
import type { Feature } from "./featureContext";
import { activeFormatsReporter } from "./format/activeFormatsReporter";
import { mermaidField } from "./diagrams/mermaidWidget";
import { formatKeys } from "./format/formatKeys";
import { dataUriChips } from "./images/dataUriChips";
import { editorFailureReporter } from "./failure/editorFailure";
import { noteEnterKeys } from "./enterKeys";
import { imageWidgets } from "./images/imageWidget";
import { pasteAnchors } from "./images/pasteAnchor";
import { linkClickHandler } from "./preview/linkClick";
import { lineEndKeys } from "./preview/lineEnd";
import { livePreview } from "./preview/livePreview";
import { markdownSupport } from "./syntax/markdownSupport";
import { modifierKeyClass } from "./preview/modifierKeyClass";
import { toolExtensions } from "./tools/toolFeatures";
import type { EditorKind, EditorMode } from "./types";

/** Features of a document kind, in every mode. */
const KIND_FEATURES: Record<EditorKind, readonly Feature[]> = {
  markdown: [
    ({ codeLanguages }) => markdownSupport(codeLanguages),
    ({ callbacks }) => linkClickHandler((url) => callbacks.openExternal(url)),
    () => modifierKeyClass,
    () => formatKeys,
    () => noteEnterKeys,
    ({ callbacks }) => activeFormatsReporter(() => callbacks.activeFormatsReceiver?.() ?? null),
    () => toolExtensions("markdown"),
    () => pasteAnchors,
    () => dataUriChips,
    () => editorFailureReporter(),
  ],
  text: [
    ({ slots }) => slots.language.of([]),
    () => codeFolding({ placeholderText: "\u22ef" }),
    () => toolExtensions("text"),
    () => pasteAnchors,
    () => dataUriChips,
    () => editorFailureReporter(),
  ],
};

/**
 * Features of one mode for Markdown notes: the live preview's decorations go
 * in `live`, what only the raw text wants in `source`, what reading wants in
 * `reading`. Text documents look the same in every mode.
 */
const preview: Feature = ({ callbacks }) =>
  livePreview({ hideMarkers: true, documentPath: () => callbacks.documentPath?.() ?? null });

const images: Feature = ({ callbacks }) => imageWidgets(() => callbacks.documentPath?.() ?? null);

const MARKDOWN_MODE_FEATURES: Record<EditorMode, readonly Feature[]> = {
  live: [preview, () => mermaidField, images, () => lineEndKeys],
  source: [],
  reading: [preview, () => mermaidField, images],
};

export function kindFeatures(kind: EditorKind): readonly Feature[] {
  return KIND_FEATURES[kind];
}

export function modeFeatures(mode: EditorMode, kind: EditorKind): readonly Feature[] {
  return kind === "markdown" ? MARKDOWN_MODE_FEATURES[mode] : [];
}
