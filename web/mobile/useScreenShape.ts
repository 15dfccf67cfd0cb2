// The window's shape as the mobile layout follows it: wide enough for the
// lists and the editor side by side, and the height an on-screen keyboard
// leaves over.
import { useEffect, useState, useSyncExternalStore } from "react";

export const WIDE_QUERY = "(min-width: 700px) and (min-height: 500px)";
/** Less than this between the window and the visible area is no keyboard. */
const KEYBOARD_MIN_PX = 50;

export function useWideLayout(): boolean {
  return useSyncExternalStore(
    (changed) => {
      const mq = window.matchMedia(WIDE_QUERY);
      mq.addEventListener("change", changed);
      return () => mq.removeEventListener("change", changed);
    },
    () => window.matchMedia(WIDE_QUERY).matches,
  );
}

/** The visible height while a keyboard covers part of the window, else null. */
export function keyboardShellHeight(innerHeight: number, visibleHeight: number): number | null {
  return innerHeight - visibleHeight > KEYBOARD_MIN_PX ? Math.round(visibleHeight) : null;
}

export function useKeyboardHeight(): number | null {
  const [height, setHeight] = useState<number | null>(null);
  useEffect(() => {
    const vv = window.visualViewport;
    if (!vv) return;
    const update = () => setHeight(keyboardShellHeight(window.innerHeight, vv.height));
    update();
    vv.addEventListener("resize", update);
    vv.addEventListener("scroll", update);
    return () => {
      vv.removeEventListener("resize", update);
      vv.removeEventListener("scroll", update);
    };
  }, []);
  return height;
}
