// The plan's two panes scroll as one.
import { useEffect, type RefObject } from "react";

/**
 * Keeps two side-by-side panes at the same vertical offset; a wheel turn over the left pane scrolls the
 * right one, which owns the horizontal scroll bar.
 */
export function usePaneSync(left: RefObject<HTMLElement | null>, right: RefObject<HTMLElement | null>, remount?: unknown) {
  useEffect(() => {
    const l = left.current;
    const r = right.current;
    if (!l || !r) return;
    const fromLeft = () => {
      if (r.scrollTop !== l.scrollTop) r.scrollTop = l.scrollTop;
    };
    const fromRight = () => {
      if (l.scrollTop !== r.scrollTop) l.scrollTop = r.scrollTop;
    };
    const wheel = (e: WheelEvent) => {
      if (e.deltaY === 0) return;
      e.preventDefault();
      r.scrollTop += e.deltaY;
    };
    l.addEventListener("scroll", fromLeft);
    r.addEventListener("scroll", fromRight);
    l.addEventListener("wheel", wheel, { passive: false });
    return () => {
      l.removeEventListener("scroll", fromLeft);
      r.removeEventListener("scroll", fromRight);
      l.removeEventListener("wheel", wheel);
    };
  }, [left, right, remount]);
}
