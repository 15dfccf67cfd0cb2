// Large plans draw only the rows in sight, with a margin.
import { useEffect, useState, type RefObject } from "react";
import { ROW_HEIGHT } from "./layout";

export interface RowWindow {
  first: number;
  last: number;
}

const OVERSCAN = 12;
// Before a pane is laid out (and in tests without layout) this many pixels of rows are drawn.
const FALLBACK_HEIGHT = 1600;

/** The rows a scrolled pane shows, with some to spare: large plans draw only these. */
export function rowWindowAt(scrollTop: number, height: number, rows: number): RowWindow {
  const first = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const last = Math.min(rows, Math.ceil((scrollTop + (height || FALLBACK_HEIGHT)) / ROW_HEIGHT) + OVERSCAN);
  return { first, last: Math.max(first, last) };
}

export function useRowWindow(pane: RefObject<HTMLElement | null>, rows: number, active = true): RowWindow {
  const [view, setView] = useState({ top: 0, height: 0 });
  useEffect(() => {
    const el = pane.current;
    if (!el || !active) return;
    let queued = 0;
    const read = () => {
      queued = 0;
      setView((v) => (v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight }));
    };
    const later = () => {
      if (!queued) queued = requestAnimationFrame(read);
    };
    read();
    el.addEventListener("scroll", later, { passive: true });
    const ro = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(later);
    ro?.observe(el);
    return () => {
      el.removeEventListener("scroll", later);
      ro?.disconnect();
      if (queued) cancelAnimationFrame(queued);
    };
  }, [pane, active]);
  return rowWindowAt(view.top, view.height, rows);
}
