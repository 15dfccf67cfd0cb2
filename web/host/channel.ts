// The transport the page talks through, chosen once when the module loads.
import {
  NOT_IN_DESKTOP_APP,
  detectTransport,
  type EventHandler,
  type HostEvent,
  type Transport,
  type UnlistenFn,
} from "./transport";

let transport: Transport = detectTransport(typeof window === "undefined" ? undefined : (window as never));

/** Replaces the transport (tests). */
export function setTransportForTests(t: Transport): void {
  transport = t;
}

/** True inside the desktop host (or the test bridge that stands for it). */
export function isDesktopRuntime(): boolean {
  return transport.kind !== "none";
}

export function transportKind(): Transport["kind"] {
  return transport.kind;
}

/**
 * Calls a native command by name. Resolves with its value; rejects with the
 * command's error value (a string) unchanged. Only ./commands calls this.
 */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport.invoke(cmd, args) as Promise<T>;
}

/** Listens to a native event; resolves with the function that stops listening. */
export function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  return transport.subscribe(event, handler as EventHandler);
}

/**
 * Reads a local file's bytes through the host's file address (the way the
 * page loads pictures). Fails with "Could not read the file (<status>)".
 * With `root`, the host serves it only when the file the path leads to lies
 * inside that folder and is a plain file.
 */
export async function fetchLocalFile(path: string, root?: string): Promise<Uint8Array> {
  const target = transport.fileUrl(path, root);
  if (!target) throw NOT_IN_DESKTOP_APP;
  const res = await fetch(target.url, target.init);
  if (!res.ok) throw `Could not read the file (${res.status})`;
  return new Uint8Array(await res.arrayBuffer());
}

/** The address of a local file for an <img> or <video> (null outside the app). */
export function localFileUrl(path: string, root?: string): string | null {
  return transport.fileUrl(path, root)?.url ?? null;
}
