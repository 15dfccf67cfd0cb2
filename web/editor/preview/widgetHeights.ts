// Measured heights of block widgets (tables, diagrams), so that a long note
// lays out without jumps while it scrolls: a widget not yet drawn estimates
// the height it had last time.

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
