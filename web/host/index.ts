// The page's only door to the native side. Every view and the shell call the
// native commands through `invoke` and hear native events through `listen`;
// the framework's own commands have thin wrappers below.
import {
  NOT_IN_DESKTOP_APP as NOT_IN_DESKTOP_APP_TEXT,
  detectTransport,
  type EventHandler,
  type HostEvent,
  type Transport,
  type UnlistenFn,
} from "./transport";

export type { EventHandler, HostEvent, UnlistenFn, TransportKind } from "./transport";
export { NOT_IN_DESKTOP_APP } from "./transport";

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
 * Calls a native command. Resolves with its value; rejects with the
 * command's error value (a string) unchanged.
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
 */
export async function fetchLocalFile(path: string): Promise<Uint8Array> {
  const target = transport.fileUrl(path);
  if (!target) throw NOT_IN_DESKTOP_APP_TEXT;
  const res = await fetch(target.url, target.init);
  if (!res.ok) throw `Could not read the file (${res.status})`;
  return new Uint8Array(await res.arrayBuffer());
}

/** The address of a local file for an <img> or <video> (null outside the app). */
export function localFileUrl(path: string): string | null {
  return transport.fileUrl(path)?.url ?? null;
}

// ---- The framework's own commands, as the page uses them ----

export type DialogFilter = { name: string; extensions: string[] };

export type OpenDialogOptions = {
  title?: string;
  filters?: DialogFilter[];
  multiple?: boolean;
  directory?: boolean;
  recursive?: boolean;
  defaultPath?: string;
};

export type SaveDialogOptions = {
  title?: string;
  filters?: DialogFilter[];
  defaultPath?: string;
};

/** The open dialog: a path, a list of paths (multiple), or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke<string | string[] | null>("plugin:dialog|open", { options });
}

/** The save dialog: the chosen path or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|save", { options });
}

export function messageDialog(
  message: string,
  options: { title?: string; kind?: "info" | "warning" | "error" } = {},
): Promise<void> {
  return invoke<void>("plugin:dialog|message", { message, ...options });
}

/** The application version the framework reports. */
export function appVersion(): Promise<string> {
  return invoke<string>("plugin:app|version");
}

export function isFullscreen(): Promise<boolean> {
  return invoke<boolean>("plugin:window|is_fullscreen", { label: "main" });
}

export function setFullscreen(value: boolean): Promise<void> {
  return invoke<void>("plugin:window|set_fullscreen", { label: "main", value });
}

export function windowCommand(command: "close" | "show" | "set_focus" | "unminimize" | "destroy"): Promise<void> {
  return invoke<void>(`plugin:window|${command}`, { label: "main" });
}

export function relaunch(): Promise<void> {
  return invoke<void>("plugin:process|restart");
}

export function clipboardWriteText(text: string): Promise<void> {
  return invoke<void>("plugin:clipboard-manager|write_text", { text });
}

export function clipboardReadText(): Promise<string> {
  return invoke<string>("plugin:clipboard-manager|read_text");
}
