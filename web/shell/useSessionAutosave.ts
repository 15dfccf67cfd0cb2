// The session is written 1.5 s after the last change of the tab records or a
// pause in the typing (the documents tell it, off the keystroke), and at once when the
// page goes away or the window is asked to close (unsaved text included). A
// close that finds text written nowhere (neither its file nor the session)
// asks before the window goes.
import { useEffect, useMemo, useRef } from "react";
import { HOST_EVENTS, isDesktopRuntime, listen, windowCommand, type UnlistenFn } from "../host";
import { confirmAsk } from "../ui/prompt";
import { SessionSaver, sessionFromState, writeSession } from "./session";
import { isDirty, SESSION_SAVE_DELAY_MS, type TabsState } from "./tabs";
import type { TabsStore } from "./useTabsStore";

const KEYS_IN_FLIGHT_MS = 150;

const CLOSE_HOLD_MAX_MS = 6000;

/**
 * Answers `suspend`: after a configuration restore saved its own session, nothing more is written until reload.
 * `holdClose` gives work the window should wait for when it is asked to close (at most 6 s, and only for the
 * first request: a second one closes at once), or null.
 * `unwritten` names the texts a close would lose, told whether the session was written.
 */
export function useSessionAutosave(
  store: TabsStore,
  shellReady: boolean,
  holdClose?: () => Promise<unknown> | null,
  unwritten?: (sessionWritten: boolean) => Promise<string[]>,
): { suspend(): void } {
  const { state, ref, documents } = store;
  const saver = useMemo(() => new SessionSaver(writeSession, SESSION_SAVE_DELAY_MS, () => documents.editing()), [documents]);
  // Only unsaved text goes into the session: a tab whose text is its file's reopens from the file.
  const session = useMemo(
    () => (s: TabsState) => () =>
      sessionFromState(
        s,
        (id) => documents.text(id),
        (t) => !isDirty(t) && !documents.editing(t.id),
      ),
    [documents],
  );
  const holdRef = useRef(holdClose);
  holdRef.current = holdClose;
  const unwrittenRef = useRef(unwritten);
  unwrittenRef.current = unwritten;
  useEffect(() => {
    if (shellReady) saver.schedule(session(state));
  }, [state, shellReady, saver, session]);
  useEffect(() => {
    if (!shellReady) return;
    return documents.onSettled(() => saver.schedule(() => session(ref.current)()));
  }, [documents, shellReady, saver, ref, session]);
  useEffect(() => {
    // Before the session is restored there is nothing of this run to keep, and writing would lose the stored one.
    const flush = () => {
      if (!shellReady) return Promise.resolve(true);
      documents.syncAll();
      return saver.flush(() => session(ref.current)());
    };
    const onHide = () => void flush();
    window.addEventListener("pagehide", onHide);
    window.addEventListener("beforeunload", onHide);
    // The window waits for this answer: the session is on disk before it goes away.
    let unlisten: UnlistenFn | null = null;
    let active = true;
    let held = false;
    let asking = false;
    // Whether the window may go: asks when some text could be written nowhere.
    const mayClose = async (): Promise<boolean> => {
      const sessionWritten = await flush();
      const lost = (await unwrittenRef.current?.(sessionWritten).catch(() => [] as string[])) ?? [];
      if (lost.length === 0) return true;
      // The host ends a close after a grace period: the question keeps the window until it is answered.
      await windowCommand("keep_open").catch(() => undefined);
      asking = true;
      try {
        return await confirmAsk({
          title: "Some text could not be saved",
          detail: `${lost.join(", ")} could not be written to disk, neither to ${lost.length === 1 ? "its file" : "their files"} nor to the session. Close anyway and lose it?`,
          confirmLabel: "Close without saving",
          danger: true,
        });
      } finally {
        asking = false;
      }
    };
    if (isDesktopRuntime()) {
      void listen(HOST_EVENTS.closeRequested, () => {
        if (asking) {
          void windowCommand("keep_open").catch(() => undefined);
          return;
        }
        const pending = held ? null : (holdRef.current?.() ?? null);
        if (pending) held = true;
        const waited = pending
          ? Promise.race([pending.catch(() => undefined), new Promise((r) => setTimeout(r, CLOSE_HOLD_MAX_MS))])
          : Promise.resolve();
        // Keys pressed just before the close may still be on their way from the window: let them land first.
        setTimeout(
          () =>
            void waited
              .then(mayClose)
              .catch(() => true)
              .then((go) => {
                if (go) return windowCommand("destroy").catch(() => undefined);
                held = false;
              }),
          KEYS_IN_FLIGHT_MS,
        );
      }).then(
        (un) => (active ? (unlisten = un) : un()),
        () => undefined,
      );
    }
    return () => {
      active = false;
      unlisten?.();
      window.removeEventListener("pagehide", onHide);
      window.removeEventListener("beforeunload", onHide);
    };
  }, [documents, shellReady, saver, ref, session]);
  return useMemo(() => ({ suspend: () => saver.suspend() }), [saver]);
}
