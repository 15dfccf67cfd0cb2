// Start-up page: subscribes to the native events, then takes what the native
// side queued before the page was ready, in the order the shell relies on
// (initial file, pending opens, pending captures), and shows all of it.
import { useEffect, useState } from "react";
import { createRoot } from "react-dom/client";
import { invoke, isDesktopRuntime, listen, type UnlistenFn } from "./host";
import "./styles/index.css";

type Received = {
  initialFile: unknown;
  pendingOpens: string[];
  pendingCaptures: string[];
  events: { event: string; payload: unknown }[];
  error: string | null;
};

function asText(e: unknown): string {
  return typeof e === "string" ? e : e instanceof Error ? e.message : String(e);
}

function StartPage() {
  const [state, setState] = useState<Received>({
    initialFile: null,
    pendingOpens: [],
    pendingCaptures: [],
    events: [],
    error: null,
  });
  const [phase, setPhase] = useState("starting");

  useEffect(() => {
    let alive = true;
    const unlistens: UnlistenFn[] = [];
    const onEvent = (e: { event: string; payload: unknown }) =>
      setState((s) => ({ ...s, events: [...s.events, { event: e.event, payload: e.payload }] }));

    (async () => {
      if (!isDesktopRuntime()) {
        setPhase("browser");
        return;
      }
      // Listen first: the take commands switch the native side from queuing to sending events.
      for (const name of ["open-file-request", "capture-url"]) {
        const un = await listen(name, onEvent);
        if (alive) unlistens.push(un);
        else un();
      }
      try {
        const initial = await invoke("open_initial_file");
        if (alive) setState((s) => ({ ...s, initialFile: initial }));
      } catch (e) {
        if (alive) setState((s) => ({ ...s, error: asText(e) }));
      }
      try {
        const opens = await invoke<string[]>("take_pending_open");
        if (alive) setState((s) => ({ ...s, pendingOpens: Array.isArray(opens) ? opens : [] }));
      } catch {
        /* an empty list */
      }
      try {
        const captures = await invoke<string[]>("take_pending_capture");
        if (alive) setState((s) => ({ ...s, pendingCaptures: Array.isArray(captures) ? captures : [] }));
      } catch {
        /* ignored */
      }
      if (alive) setPhase("ready");
    })();

    return () => {
      alive = false;
      for (const un of unlistens) un();
    };
  }, []);

  return (
    <main style={{ fontFamily: "system-ui, sans-serif", padding: 24 }}>
      <h1>Zudoze</h1>
      <p id="phase">{phase}</p>
      <h2>Initial file</h2>
      <pre id="initial-file">{JSON.stringify(state.initialFile)}</pre>
      <h2>Pending opens</h2>
      <pre id="pending-opens">{JSON.stringify(state.pendingOpens)}</pre>
      <h2>Pending captures</h2>
      <pre id="pending-captures">{JSON.stringify(state.pendingCaptures)}</pre>
      <h2>Events</h2>
      <pre id="events">{JSON.stringify(state.events)}</pre>
      {state.error !== null && <p id="start-error">{state.error}</p>}
    </main>
  );
}

// No StrictMode: its doubled effects would take the queued opens twice and
// throw the first answer away.
createRoot(document.getElementById("root")!).render(<StartPage />);
