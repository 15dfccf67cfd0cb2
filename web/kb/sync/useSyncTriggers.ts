// When an automatic sync is tried besides at start: each time the window gains
// focus and, where the system hides and shows the page (the mobile layout),
// each time it shows again. Whether a try then runs is the caller's pacing.
import { useEffect, useRef } from "react";

export function useSyncTriggers(trigger: () => void, o: { enabled: boolean; whenShown: boolean }) {
  const latest = useRef(trigger);
  latest.current = trigger;
  const { enabled, whenShown } = o;
  useEffect(() => {
    if (!enabled) return;
    const onFocus = () => latest.current();
    const onVisible = () => {
      if (document.visibilityState === "visible") latest.current();
    };
    window.addEventListener("focus", onFocus);
    if (whenShown) document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [enabled, whenShown]);
}
