// Start-up and the hand-off from other launches: listen first, restore the
// session, then take what the native side queued (the file given on the
// command line, files and capture links handed over before the page was ready).
import { useEffect, useRef, useState, type RefObject } from "react";
import { cmd, HOST_EVENTS, isDesktopRuntime, listen, type UnlistenFn } from "../host";
import { failureMessage, openDocumentByPath, openInitialDocument, takePendingOpenFiles, type DocumentRecord } from "../files";
import { samePath } from "../common/paths";
import { loadSession, reopenFromFiles, restoreSession } from "./session";
import { dropBlankTab, keepUserFront, type Tab } from "./tabs";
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

export const RESTARTED_STATUS = "The page stopped unexpectedly and was restarted";

/**
 * The window loads the page with "restarted" in its query after the page's
 * process ended; the mark is taken once, so a later reload does not repeat it.
 */
function takeRestartMark(): boolean {
  try {
    const url = new URL(window.location.href);
    if (!url.searchParams.has("restarted")) return false;
    url.searchParams.delete("restarted");
    window.history.replaceState(window.history.state, "", url.pathname + url.search + url.hash);
    return true;
  } catch {
    return false;
  }
}

export function useStartup(
  store: TabsStore,
  deps: {
    openPath: (path: string) => Promise<void>;
    /** Shows a document read at start in a tab (new or reused). */
    showDocument: (doc: DocumentRecord) => Tab;
    /** Brings a tab to the front with the keyboard in its editor. */
    activate: (id: string) => void;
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
  // The tab in front once the session was restored, and after each start-up open.
  const startFront = useRef<string | null>(null);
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
      // Tabs whose text was their file's come back from their files.
      const unread: string[] = [];
      const session = await reopenFromFiles(await loadSession(), openDocumentByPath, (name) => unread.push(name));
      if (!active) return;
      if (unread.length > 0) latest.current.setStatus(`Could not open ${unread.join(", ")}`);
      store.update((s) => restoreSession(s, session));
      // With no tabs to restore the window shows one empty note; a file given at start replaces it.
      const start = store.ref.current;
      starterTab.current = start.tabs.length === 1 ? start.tabs[0].id : null;
      startFront.current = start.activeTabId;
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
      const { setStatus } = latest.current;
      // Files are read while the window already answers the user. A tab the
      // user opened or chose meanwhile keeps the front: the start-up files
      // count as opened before it and take their place ahead of it.
      let userTab: string | null = null;
      const openAtStart = async (path: string) => {
        let doc: DocumentRecord;
        try {
          doc = await openDocumentByPath(path);
        } catch (e) {
          latest.current.setStatus(failureMessage(e, "Could not open file"));
          return;
        }
        if (!alive.current) return;
        const before = store.ref.current;
        if (userTab === null && before.activeTabId !== startFront.current) userTab = before.activeTabId;
        const isNew = !before.tabs.some((t) => samePath(t.path, doc.path));
        const tab = latest.current.showDocument(doc);
        const chosen = userTab;
        if (chosen !== null && chosen !== tab.id && store.ref.current.tabs.some((t) => t.id === chosen)) {
          updateStore((s) => keepUserFront(s, tab.id, chosen, isNew));
          latest.current.activate(chosen);
        }
        startFront.current = store.ref.current.activeTabId;
      };
      try {
        const doc = await openInitialDocument();
        if (doc?.path) {
          await openAtStart(doc.path);
          const starter = starterTab.current;
          if (starter && alive.current) updateStore((s) => dropBlankTab(s, starter));
        }
      } catch (e) {
        setStatus(e instanceof Error || typeof e === "string" ? failureMessage(e, "Could not open initial file") : "Could not open initial file");
      }
      for (const p of await takePendingOpenFiles()) {
        if (!alive.current) return;
        await openAtStart(p);
      }
      if (alive.current && takeRestartMark()) latest.current.setStatus(RESTARTED_STATUS);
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
  }, [shellReady, alive, updateStore, store.ref]);

  return { shellReady, settled };
}
