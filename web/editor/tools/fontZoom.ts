// The editor font size: one value for the whole page, kept in page storage and
// applied as a CSS variable every editor's theme reads, and as a theme of each
// editor. Ctrl/Cmd with the wheel, a two-finger pinch and the zoom keys change it.
import { Compartment } from "@codemirror/state";
import { EditorView, type KeyBinding, ViewPlugin } from "@codemirror/view";
import { getSetting, setSetting } from "../../common/settings";

export const DEFAULT_EDITOR_FONT_SIZE = 15;
const MIN_SIZE = 10;
const MAX_SIZE = 28;
const FONT_SIZE_KEY = "editorFontSize";

const clampSize = (n: number) => Math.round(Math.min(MAX_SIZE, Math.max(MIN_SIZE, n)));

/** A stored size within 10..28 is rounded; anything else is the default. */
export function readStoredFontSize(raw: string | null): number {
  if (raw === null || raw.trim() === "") return DEFAULT_EDITOR_FONT_SIZE;
  const n = Number(raw);
  return Number.isFinite(n) && n >= MIN_SIZE && n <= MAX_SIZE ? Math.round(n) : DEFAULT_EDITOR_FONT_SIZE;
}

type Listener = (size: number) => void;
const listeners = new Set<Listener>();
let current: number | null = null;

function applyVariable(size: number) {
  if (typeof document !== "undefined") document.documentElement.style.setProperty("--editor-font-size", `${size}px`);
}

export function getEditorFontSize(): number {
  if (current === null) {
    current = readStoredFontSize(getSetting(FONT_SIZE_KEY, ""));
    applyVariable(current);
  }
  return current;
}

export function setEditorFontSize(size: number): void {
  const next = clampSize(size);
  if (!Number.isFinite(next) || next === getEditorFontSize()) return;
  current = next;
  applyVariable(next);
  setSetting(FONT_SIZE_KEY, String(next));
  for (const l of [...listeners]) l(next);
  if (typeof window !== "undefined") {
    window.dispatchEvent(
      new CustomEvent("zudoze-zoom", { detail: { percent: Math.round((next / DEFAULT_EDITOR_FONT_SIZE) * 100) } }),
    );
  }
}

export function onEditorFontSizeChange(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** Forgets the size read from storage (tests). */
export function resetEditorFontSizeForTests(): void {
  current = null;
  listeners.clear();
}

const step = (delta: number) => () => {
  setEditorFontSize(getEditorFontSize() + delta);
  return true;
};

export const ZOOM_KEYS: readonly KeyBinding[] = [
  { key: "Mod-=", run: step(1), preventDefault: true },
  { key: "Mod-Shift-=", run: step(1), preventDefault: true },
  { key: "Mod--", run: step(-1), preventDefault: true },
  {
    key: "Mod-0",
    run: () => {
      setEditorFontSize(DEFAULT_EDITOR_FONT_SIZE);
      return true;
    },
    preventDefault: true,
  },
];

// The size also reaches each editor as a theme. A new value of the CSS variable
// alone leaves the editor's line heights as it measured them whenever the text
// is shorter than the editor (its content box keeps the editor's height, so
// nothing tells it the lines changed), and the line numbers drift from their
// lines. A changed theme makes it measure every line again.
const sizeSlot = new Compartment();
const sizeTheme = (size: number) => EditorView.theme({ ".cm-scroller": { fontSize: `${size}px` } });

/** The theme that follows the font size; in the same state as `fontZoomGestures`. */
export const fontSizeTheme = () => sizeSlot.of(sizeTheme(getEditorFontSize()));

const distance = (t: TouchList) => Math.hypot(t[0].clientX - t[1].clientX, t[0].clientY - t[1].clientY);

export const fontZoomGestures = ViewPlugin.define((view) => {
  getEditorFontSize();
  let pinch: { distance: number; size: number } | null = null;
  const dom = view.dom;
  const onWheel = (e: WheelEvent) => {
    if (!e.ctrlKey && !e.metaKey) return;
    e.preventDefault();
    setEditorFontSize(getEditorFontSize() + (e.deltaY < 0 ? 1 : -1));
  };
  const onTouchStart = (e: TouchEvent) => {
    if (e.touches.length !== 2) return;
    pinch = { distance: distance(e.touches), size: getEditorFontSize() };
    e.preventDefault();
  };
  const onTouchMove = (e: TouchEvent) => {
    if (!pinch || e.touches.length !== 2) return;
    e.preventDefault();
    if (pinch.distance > 0) setEditorFontSize((pinch.size * distance(e.touches)) / pinch.distance);
  };
  const onTouchEnd = (e: TouchEvent) => {
    if (e.touches.length < 2) pinch = null;
  };
  const preventGesture = (e: Event) => e.preventDefault();
  dom.addEventListener("wheel", onWheel, { passive: false });
  dom.addEventListener("touchstart", onTouchStart, { passive: false });
  dom.addEventListener("touchmove", onTouchMove, { passive: false });
  dom.addEventListener("touchend", onTouchEnd);
  dom.addEventListener("touchcancel", onTouchEnd);
  dom.addEventListener("gesturestart", preventGesture);
  dom.addEventListener("gesturechange", preventGesture);
  const stop = onEditorFontSizeChange((size) => view.dispatch({ effects: sizeSlot.reconfigure(sizeTheme(size)) }));
  return {
    destroy() {
      stop();
      dom.removeEventListener("wheel", onWheel);
      dom.removeEventListener("touchstart", onTouchStart);
      dom.removeEventListener("touchmove", onTouchMove);
      dom.removeEventListener("touchend", onTouchEnd);
      dom.removeEventListener("touchcancel", onTouchEnd);
      dom.removeEventListener("gesturestart", preventGesture);
      dom.removeEventListener("gesturechange", preventGesture);
    },
  };
});

