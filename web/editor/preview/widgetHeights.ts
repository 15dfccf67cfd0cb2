// Measured heights of block widgets (tables, diagrams), so that a long note
// lays out without jumps while it scrolls: a widget not yet drawn estimates
// the height it had last time.
import { ViewPlugin, type EditorView } from "@codemirror/view";

const MAX_KEYS = 500;
export const widgetHeights = new Map<string, number>();

export function rememberWidgetHeight(key: string, height: number): void {
  if (!(height > 0)) return;
  widgetHeights.delete(key);
  widgetHeights.set(key, Math.round(height));
  if (widgetHeights.size > MAX_KEYS) widgetHeights.delete(widgetHeights.keys().next().value!);
}

/** Watches an element's height under `key`; returns the way to stop watching. */
export function observeWidgetHeight(element: HTMLElement, key: string, onResize?: () => void): () => void {
  const RO = element.ownerDocument.defaultView?.ResizeObserver;
  if (!RO) return () => undefined;
  const observer = new RO(() => {
    rememberWidgetHeight(key, element.getBoundingClientRect().height);
    onResize?.();
  });
  observer.observe(element);
  return () => observer.disconnect();
}

// The editor a widget's estimate is read for. Widgets are estimated while the
// editor lays out its height map, where they get no view; every Markdown editor
// has the same line height, so the last one updated answers for all.
let lineSource: EditorView | null = null;

/** Keeps the editor's line height at hand for estimates of widgets that stand in for lines of text. */
export const lineHeightSource = ViewPlugin.define((view) => {
  lineSource = view;
  return {
    update: (u) => void (lineSource = u.view),
    destroy: () => {
      if (lineSource === view) lineSource = null;
    },
  };
});

/**
 * The height the editor gives `lines` lines of text it has not drawn, or null before any editor is
 * open. A block widget found outside the drawn part of the note (as a long note's parse catches up)
 * that first estimates this much leaves the note's height as it was, so nothing above the caret moves.
 */
export function undrawnLinesHeight(lines: number): number | null {
  return lineSource ? lines * lineSource.defaultLineHeight : null;
}
