// Saving a little after the last edit: every edit restarts the timer, and
// whatever leaves the text (another entry, the window losing focus) writes a
// pending change first through `flush`.
import { useCallback, useEffect, useRef } from "react";

export function useAutosave(save: () => Promise<void>, delay: number) {
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const latest = useRef(save);
  latest.current = save;

  const cancel = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  }, []);

  /** Restarts the timer after an edit. */
  const schedule = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      timer.current = null;
      void latest.current();
    }, delay);
  }, [delay]);

  /** Writes a pending change now; resolves when it is written. Nothing pending, nothing written. */
  const flush = useCallback(async () => {
    if (!timer.current) return;
    cancel();
    await latest.current();
  }, [cancel]);

  /** Whether an edit waits for its save. */
  const pending = useCallback(() => timer.current !== null, []);

  useEffect(() => cancel, [cancel]);

  return { schedule, flush, cancel, pending };
}
