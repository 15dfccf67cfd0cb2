// Menus and pop-ups close on a press outside them or on Escape.
import { useEffect, useRef, type RefObject } from "react";

/**
 * While `open`, a mouse press outside every element in `inside`, or the Escape
 * key, calls `close`. Both are caught before the page's own handlers see them,
 * so the press that closes a menu still reaches what it pressed.
 */
export function useDismiss(open: boolean, inside: ReadonlyArray<RefObject<Element | null> | undefined>, close: () => void): void {
  const latest = useRef({ inside, close });
  latest.current = { inside, close };
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (latest.current.inside.some((r) => r?.current?.contains(t))) return;
      latest.current.close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") latest.current.close();
    };
    window.addEventListener("mousedown", onDown, true);
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("mousedown", onDown, true);
      window.removeEventListener("keydown", onKey, true);
    };
  }, [open]);
}
