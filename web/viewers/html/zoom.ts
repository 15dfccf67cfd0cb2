// The HTML preview's zoom: one level shared by every HTML tab, always one of
// a fixed set of steps.

export const HTML_ZOOM_STEPS: readonly number[] = [0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3];
export const HTML_ZOOM_SETTING = "htmlZoom";
export const HTML_AUTO_UPDATE_SETTING = "htmlAutoUpdate";

export type HtmlViewMode = "source" | "preview" | "split";

/** A stored level that is not exactly a step reads as 100%. */
export function validZoom(value: number): number {
  return HTML_ZOOM_STEPS.includes(value) ? value : 1;
}

/** One step in (1), out (-1), or back to 100% (0), held at the ends. */
export function stepZoom(level: number, dir: 1 | -1 | 0): number {
  if (dir === 0) return 1;
  let i = HTML_ZOOM_STEPS.indexOf(level);
  if (i < 0) i = HTML_ZOOM_STEPS.indexOf(1);
  return HTML_ZOOM_STEPS[Math.min(HTML_ZOOM_STEPS.length - 1, Math.max(0, i + dir))];
}

export function zoomPercent(level: number): number {
  return Math.round(level * 100);
}
