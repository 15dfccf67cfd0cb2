// How the page reaches the native side. Three situations, decided once when
// the module loads:
//  - inside the window host (the page's origin is the app's scheme): the
//    host's bridge script, which the page cannot see, listens on the page's
//    document for "zudoze-request" events and answers each with a
//    "zudoze-answer" event carrying a JSON text {"ok": v} or {"error": v}; the
//    host delivers events by calling window.__zudozeEvent(name, payload);
//  - served by the test bridge: the page carries the bridge's token, requests
//    go to POST /invoke/<cmd> and events come from a streamed GET /events
//    (an EventSource cannot send the Authorization header);
//  - anywhere else (a plain browser): there is no native side at all.

export type HostEvent<T = unknown> = { event: string; payload: T };
export type EventHandler<T = unknown> = (event: HostEvent<T>) => void;
export type UnlistenFn = () => void;

export type TransportKind = "window" | "bridge" | "none";

export interface Transport {
  readonly kind: TransportKind;
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  // The address under which the page may load a local file, and the request
  // options that go with it (the bridge wants its token). `root`, for a file
  // a note names, is the folder the file must really lie in: the host judges
  // where links lead, which the page cannot.
  fileUrl(path: string, root?: string): { url: string; init: RequestInit } | null;
  // Resolves once events can no longer be missed (the bridge's stream is open).
  subscribe(event: string, handler: EventHandler): Promise<UnlistenFn>;
}

export const NOT_IN_DESKTOP_APP = "Not running inside the Zudoze desktop app";

type WebkitHandler = { postMessage(message: unknown): Promise<unknown> };

type HostWindow = {
  __ZUDOZE_BRIDGE__?: { token?: string; url?: string };
  __zudozeEvent?: (name: string, payload: unknown) => void;
  location?: { origin?: string; protocol?: string };
  document?: EventTarget;
};

/** The scheme the window host serves the page from. */
export const APP_PROTOCOL = "zudoze-app:";
export const REQUEST_EVENT = "zudoze-request";
export const ANSWER_EVENT = "zudoze-answer";

/**
 * The window host's door: each request is a "zudoze-request" event on `doc`
 * whose detail is the JSON text {id, cmd, args}; the answer comes back as a
 * "zudoze-answer" event whose detail is the JSON text {id, answer}.
 */
export function eventDoor(doc: EventTarget): WebkitHandler {
  let next = 1;
  const waiting = new Map<number, (answer: unknown) => void>();
  doc.addEventListener(ANSWER_EVENT, (e) => {
    const detail = (e as CustomEvent<unknown>).detail;
    if (typeof detail !== "string") return;
    let msg: { id?: unknown; answer?: unknown };
    try {
      msg = JSON.parse(detail) as typeof msg;
    } catch {
      return;
    }
    if (typeof msg.id !== "number") return;
    const resolve = waiting.get(msg.id);
    if (!resolve) return;
    waiting.delete(msg.id);
    resolve(msg.answer);
  });
  return {
    postMessage(message: unknown): Promise<unknown> {
      const id = next++;
      const { cmd, args } = message as { cmd: string; args: unknown };
      return new Promise((resolve) => {
        waiting.set(id, resolve);
        doc.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: JSON.stringify({ id, cmd, args }) }));
      });
    },
  };
}

/** An absolute file path as a URL path: each segment escaped, "/" kept. */
export function encodeFilePath(path: string): string {
  const p = path.startsWith("/") ? path : `/${path}`;
  return p.split("/").map(encodeURIComponent).join("/");
}

/** The query that names the folder a file must lie in ("" without one). */
function rootQuery(root?: string): string {
  return root ? `?root=${encodeURIComponent(root)}` : "";
}

/** Registry of page-side listeners, shared by both event sources. */
export class EventHub {
  private readonly handlers = new Map<string, Set<EventHandler>>();

  add(event: string, handler: EventHandler): UnlistenFn {
    let set = this.handlers.get(event);
    if (!set) {
      set = new Set();
      this.handlers.set(event, set);
    }
    // A wrapper makes two subscriptions of one function two listeners,
    // each removed by its own unlisten.
    const entry: EventHandler = (e) => handler(e);
    set.add(entry);
    return () => {
      this.handlers.get(event)?.delete(entry);
    };
  }

  dispatch(event: string, payload: unknown): void {
    const set = this.handlers.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try {
        handler({ event, payload });
      } catch (e) {
        console.error(`listener of "${event}" failed:`, e);
      }
    }
  }
}

/** Reads one host answer: {"ok": v} resolves with v, {"error": v} rejects with v. */
export function settleAnswer(answer: unknown): unknown {
  let record: unknown = answer;
  if (typeof answer === "string") {
    try {
      record = JSON.parse(answer);
    } catch {
      throw `Malformed answer from the native side: ${answer.slice(0, 200)}`;
    }
  }
  if (record && typeof record === "object" && !Array.isArray(record)) {
    const r = record as Record<string, unknown>;
    if ("error" in r) throw r.error;
    if ("ok" in r) return r.ok;
  }
  throw "Malformed answer from the native side";
}

function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

class NoTransport implements Transport {
  readonly kind = "none" as const;
  invoke(): Promise<unknown> {
    return Promise.reject(NOT_IN_DESKTOP_APP);
  }
  subscribe(): Promise<UnlistenFn> {
    return Promise.resolve(() => {});
  }
  fileUrl(): null {
    return null;
  }
}

export class WindowTransport implements Transport {
  readonly kind = "window" as const;
  private readonly hub = new EventHub();

  constructor(private readonly win: HostWindow, private readonly handler: WebkitHandler) {
    win.__zudozeEvent = (name, payload) => this.hub.dispatch(name, payload);
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    let answer: unknown;
    try {
      answer = await this.handler.postMessage({ cmd, args });
    } catch (e) {
      throw errorText(e);
    }
    return settleAnswer(answer);
  }

  subscribe(event: string, handler: EventHandler): Promise<UnlistenFn> {
    return Promise.resolve(this.hub.add(event, handler));
  }

  fileUrl(path: string, root?: string): { url: string; init: RequestInit } {
    return { url: `asset://localhost${encodeFilePath(path)}${rootQuery(root)}`, init: {} };
  }
}

type FetchFn = typeof fetch;

/** Splits a server-sent event stream into the texts of its data fields. */
export class SseParser {
  private buffer = "";
  private data: string[] = [];

  constructor(private readonly onData: (data: string) => void) {}

  push(chunk: string): void {
    this.buffer += chunk;
    let nl: number;
    while ((nl = this.buffer.search(/\r\n|\r|\n/)) >= 0) {
      const line = this.buffer.slice(0, nl);
      const sepLen = this.buffer.startsWith("\r\n", nl) ? 2 : 1;
      // A lone "\r" at the end may be the first half of "\r\n": wait for more.
      if (sepLen === 1 && this.buffer[nl] === "\r" && nl === this.buffer.length - 1) break;
      this.buffer = this.buffer.slice(nl + sepLen);
      this.line(line);
    }
  }

  private line(line: string): void {
    if (line === "") {
      if (this.data.length > 0) {
        const text = this.data.join("\n");
        this.data = [];
        this.onData(text);
      }
      return;
    }
    if (line.startsWith(":")) return;
    const colon = line.indexOf(":");
    const field = colon < 0 ? line : line.slice(0, colon);
    let value = colon < 0 ? "" : line.slice(colon + 1);
    if (value.startsWith(" ")) value = value.slice(1);
    if (field === "data") this.data.push(value);
  }
}

export class BridgeTransport implements Transport {
  readonly kind = "bridge" as const;
  private readonly hub = new EventHub();
  private connected: Promise<void> | null = null;

  constructor(
    private readonly base: string,
    private readonly token: string,
    private readonly fetchFn: FetchFn = (...a) => fetch(...a),
    private readonly retryMs = 1000,
  ) {}

  private headers(extra: Record<string, string> = {}): Record<string, string> {
    return { Authorization: `Bearer ${this.token}`, ...extra };
  }

  async invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    let text: string;
    try {
      const res = await this.fetchFn(`${this.base}/invoke/${encodeURIComponent(cmd)}`, {
        method: "POST",
        headers: this.headers({ "Content-Type": "application/json" }),
        body: JSON.stringify(args ?? {}),
      });
      text = await res.text();
      if (res.status === 401) throw "Unauthorized";
    } catch (e) {
      throw errorText(e);
    }
    return settleAnswer(text);
  }

  fileUrl(path: string, root?: string): { url: string; init: RequestInit } {
    return { url: `${this.base}/asset${encodeFilePath(path)}${rootQuery(root)}`, init: { headers: this.headers() } };
  }

  subscribe(event: string, handler: EventHandler): Promise<UnlistenFn> {
    const unlisten = this.hub.add(event, handler);
    return this.ensureStream().then(() => unlisten);
  }

  // One stream serves every listener. The first subscription waits until the
  // bridge has accepted it, so an event emitted right after (the pending
  // opens switching to events) is not lost.
  private ensureStream(): Promise<void> {
    if (!this.connected) {
      this.connected = new Promise<void>((resolve) => {
        void this.runStream(resolve);
      });
    }
    return this.connected;
  }

  private async runStream(onFirstAttempt: () => void): Promise<void> {
    for (;;) {
      try {
        const res = await this.fetchFn(`${this.base}/events`, {
          headers: this.headers({ Accept: "text/event-stream" }),
          cache: "no-store",
        });
        if (!res.ok || !res.body) throw new Error(`events stream answered ${res.status}`);
        onFirstAttempt();
        const parser = new SseParser((data) => this.deliver(data));
        const reader = res.body.getReader();
        const decoder = new TextDecoder();
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          parser.push(decoder.decode(value, { stream: true }));
        }
      } catch (e) {
        console.warn("event stream interrupted:", errorText(e));
      }
      // Never leave a subscriber waiting because the bridge went away.
      onFirstAttempt();
      await new Promise((r) => setTimeout(r, this.retryMs));
    }
  }

  private deliver(data: string): void {
    try {
      const msg = JSON.parse(data) as { event?: unknown; payload?: unknown };
      if (typeof msg.event === "string") this.hub.dispatch(msg.event, msg.payload);
    } catch {
      console.warn("unreadable event:", data.slice(0, 200));
    }
  }
}

export function detectTransport(win: HostWindow | undefined): Transport {
  if (!win) return new NoTransport();
  if (win.location?.protocol === APP_PROTOCOL && win.document) return new WindowTransport(win, eventDoor(win.document));
  const bridge = win.__ZUDOZE_BRIDGE__;
  if (bridge && typeof bridge.token === "string") {
    const base = (bridge.url ?? win.location?.origin ?? "").replace(/\/+$/, "");
    return new BridgeTransport(base, bridge.token);
  }
  return new NoTransport();
}
