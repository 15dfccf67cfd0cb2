// Reports a document's headings and reading position to the outline: headings
// 150 ms after the text or its parse changes, the reading position once per
// animation frame while anything on the page scrolls, and every user scroll or
// key press so the outline lets go of a heading it held after a jump.
import { syntaxTree } from "@codemirror/language";
import { type EditorState, StateEffect } from "@codemirror/state";
import { type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import { collectHtmlHeadings, collectMarkdownHeadings, type OutlineHeading } from "./outlineHeadings";

export interface OutlineFeed {
  onHeadings(headings: OutlineHeading[]): void;
  onReadingPos(pos: number): void;
  onUserScroll(): void;
}

export type HeadingReader = (state: EditorState) => OutlineHeading[];

/** Markdown notes and HTML files have headings; other text has none. */
export function headingReaderFor(kind: "markdown" | "text", language: string | null | undefined): HeadingReader {
  if (kind === "markdown") return (s) => collectMarkdownHeadings(s);
  if (language === "HTML") return (s) => collectHtmlHeadings(s);
  return () => [];
}

/** Dispatched when a feed is given to a running view: it reports at once. */
export const requestOutlineReport = StateEffect.define<null>();

const HEADINGS_DELAY_MS = 150;
const READING_OFFSET_PX = 40;

function visibleTop(view: EditorView): number {
  let top = Math.max(0, view.scrollDOM.getBoundingClientRect().top);
  for (let el = view.scrollDOM.parentElement; el; el = el.parentElement) {
    const oy = getComputedStyle(el).overflowY;
    if (oy === "auto" || oy === "scroll") top = Math.max(top, el.getBoundingClientRect().top);
  }
  return top;
}

/**
 * The plugin reads the feed and the heading reader through getters, so the host
 * can switch them without rebuilding the editor; `reportNow` is for a feed that
 * was just given to a running view.
 */
export function outlineFeedPlugin(getFeed: () => OutlineFeed | null, getReader: () => HeadingReader) {
  return ViewPlugin.fromClass(
    class {
      timer: ReturnType<typeof setTimeout> | null = null;
      frame: number | null = null;
      constructor(readonly view: EditorView) {
        this.schedule();
        const win = view.dom.ownerDocument.defaultView ?? window;
        win.addEventListener("scroll", this.onScroll, { capture: true, passive: true });
        for (const type of ["wheel", "touchstart", "keydown", "mousedown"]) {
          view.scrollDOM.addEventListener(type, this.onUser, { passive: true });
        }
      }
      onScroll = () => {
        if (this.frame !== null || !getFeed()) return;
        this.frame = requestAnimationFrame(() => {
          this.frame = null;
          this.reportReading();
        });
      };
      onUser = () => getFeed()?.onUserScroll();
      schedule() {
        if (this.timer !== null) clearTimeout(this.timer);
        this.timer = setTimeout(() => {
          this.timer = null;
          this.reportNow();
        }, HEADINGS_DELAY_MS);
      }
      reportNow() {
        const feed = getFeed();
        if (!feed) return;
        feed.onHeadings(getReader()(this.view.state));
        this.reportReading();
      }
      reportReading() {
        const feed = getFeed();
        if (!feed || !this.view.dom.isConnected) return;
        const docTop = this.view.documentTop;
        const y = visibleTop(this.view) + READING_OFFSET_PX - docTop;
        feed.onReadingPos(this.view.lineBlockAtHeight(Math.max(0, y)).from);
      }
      update(u: ViewUpdate) {
        if (u.transactions.some((tr) => tr.effects.some((e) => e.is(requestOutlineReport)))) {
          // Outside the update cycle: the report measures the layout.
          queueMicrotask(() => this.reportNow());
        } else if (u.docChanged || syntaxTree(u.startState) !== syntaxTree(u.state)) this.schedule();
      }
      destroy() {
        if (this.timer !== null) clearTimeout(this.timer);
        if (this.frame !== null) cancelAnimationFrame(this.frame);
        const win = this.view.dom.ownerDocument.defaultView ?? window;
        win.removeEventListener("scroll", this.onScroll, { capture: true });
        for (const type of ["wheel", "touchstart", "keydown", "mousedown"]) {
          this.view.scrollDOM.removeEventListener(type, this.onUser);
        }
      }
    },
  );
}
