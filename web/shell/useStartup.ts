// Start-up and the hand-off from other launches: listen first, restore the
// session, then take what the native side queued (the file given on the
// command line, files and capture links handed over before the page was ready).
import { useEffect, useRef, useState, type RefObject } from "react";
import { cmd, HOST_EVENTS, isDesktopRuntime, listen, type UnlistenFn } from "../host";
import { failureMessage, openInitialDocument, takePendingOpenFiles } from "./documents";
import { loadSession, restoreSession } from "./session";
import { dropBlankTab } from "./tabs";
import type { TabsStore } from "./useTabsStore";

export type Startup = {
  /** The session has been restored: from now on it is saved. */
  shellReady: boolean;
  /**
   * The start-up opens have run. Editors are built only from then on, so a tab
   * shown for an instant at start (before the session or the file handed over
   * replaces it) never builds one.
   */
  settled: boolean;
};

export function useStartup(
  store: TabsStore,
  deps: {
    openPath: (path: string) => Promise<void>;
    onRestored: () => void;
    /** A later launch handed over a file: it may be new in the open folder. */
    onHandedOver: () => void;
    /** Whether capture links are taken at all (the user may turn the link scheme off). */
    captureEnabled: () => boolean;
    /** A capture link to act on (Quick Capture or the Knowledge Base inbox). */
    onCaptureLink: (link: string) => void;
    setStatus: (text: string) => void;
    alive: RefObject<boolean>;
  },
): Startup {
  const [shellReady, setShellReady] = useState(false);
  const [settled, setSettled] = useState(false);
  const latest = useRef(deps);
  latest.current = deps;
  const { alive } = deps;
  const updateStore = store.update;

  const capture = (link: string) => {
    if (!latest.current.captureEnabled() || !link.startsWith("zudoze://")) return;
    latest.current.onCaptureLink(link);
  };
  const captureRef = useRef(capture);
  captureRef.current = capture;

  const subscriptions = useRef<Promise<unknown> | null>(null);
  const starterTab = useRef<string | null>(null);
  useEffect(() => {
    const unlistens: UnlistenFn[] = [];
    let active = true;
    const keep = (p: Promise<UnlistenFn>) =>
      p.then(
        (un) => {
          if (active) unlistens.push(un);
          else un();
        },
        () => undefined,
      );
    subscriptions.current = isDesktopRuntime()
      ? Promise.all([
          keep(
            listen<string>(
              HOST_EVENTS.openFileRequest,
              (e) => {
                if (typeof e.payload !== "string") return;
                void latest.current.openPath(e.payload).then(() => latest.current.onHandedOver());
              },
            ),
          ),
          keep(listen<string>(HOST_EVENTS.captureUrl, (e) => typeof e.payload === "string" && captureRef.current(e.payload))),
        ])
      : Promise.resolve();
    (async () => {
      const session = await loadSession();
      if (!active) return;
      store.update((s) => restoreSession(s, session));
      // With no tabs to restore the window shows one empty note; a file given at start replaces it.
      const start = store.ref.current;
      starterTab.current = start.tabs.length === 1 ? start.tabs[0].id : null;
      latest.current.onRestored();
      setShellReady(true);
    })();
    return () => {
      active = false;
      for (const un of unlistens) un();
    };
    // Runs once per mount: the session is restored exactly once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const done = useRef(false);
  useEffect(() => {
    if (!shellReady || done.current) return;
    done.current = true;
    (async () => {
      // A request that arrives between a take command and a late subscription would be lost.
      await subscriptions.current;
      const { openPath, setStatus } = latest.current;
      try {
        const doc = await openInitialDocument();
        if (doc?.path) {
          await openPath(doc.path);
          const starter = starterTab.current;
          if (starter && alive.current) updateStore((s) => dropBlankTab(s, starter));
        }
      } catch (e) {
        setStatus(e instanceof Error || typeof e === "string" ? failureMessage(e, "Could not open initial file") : "Could not open initial file");
      }
      for (const p of await takePendingOpenFiles()) {
        if (!alive.current) return;
        await latest.current.openPath(p);
      }
      if (alive.current) setSettled(true);
      try {
        const links = await cmd.takePendingCapture();
        if (Array.isArray(links)) {
          for (const link of links) {
            if (!alive.current || !latest.current.captureEnabled()) break;
            if (typeof link === "string") captureRef.current(link);
          }
        }
      } catch {
        /* ignored */
      }
    })();
  }, [shellReady, alive, updateStore]);

  return { shellReady, settled };
}
