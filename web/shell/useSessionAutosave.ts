// The session is written 1.5 s after the last change, and at once when the
// page goes away (unsaved text included).
import { useEffect, useMemo } from "react";
import { flushPendingEditorChanges } from "../editor";
import { SessionSaver, sessionFromState } from "./session";
import type { TabsStore } from "./useTabsStore";

export function useSessionAutosave(store: TabsStore, shellReady: boolean): void {
  const saver = useMemo(() => new SessionSaver(), []);
  const { state, ref } = store;
  useEffect(() => {
    if (shellReady) saver.schedule(sessionFromState(state));
  }, [state, shellReady, saver]);
  useEffect(() => {
    const onHide = () => {
      if (!shellReady) return;
      flushPendingEditorChanges();
      saver.flush(sessionFromState(ref.current));
    };
    window.addEventListener("pagehide", onHide);
    window.addEventListener("beforeunload", onHide);
    return () => {
      window.removeEventListener("pagehide", onHide);
      window.removeEventListener("beforeunload", onHide);
    };
  }, [shellReady, saver, ref]);
}
