// The framework's own commands ("plugin:<plugin>|<command>") the page uses,
// one typed function each. A test checks each name against the host's list.
import { invoke } from "./channel";

const frameworkNames: string[] = [];

function framework<Args extends Record<string, unknown> | void, Result>(
  name: string,
  fixed: Record<string, unknown> = {},
): (args: Args) => Promise<Result> {
  frameworkNames.push(name);
  return (args: Args) => invoke<Result>(name, { ...fixed, ...((args ?? {}) as Record<string, unknown>) });
}

/** The framework command names this module can send ("plugin:<plugin>|<command>"). */
export const FRAMEWORK_COMMAND_NAMES: readonly string[] = frameworkNames;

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

export type MessageDialogOptions = { title?: string; kind?: "info" | "warning" | "error" };

const dialogOpen = framework<{ options: OpenDialogOptions }, string | string[] | null>("plugin:dialog|open");
const dialogSave = framework<{ options: SaveDialogOptions }, string | null>("plugin:dialog|save");
const dialogMessage = framework<{ message: string } & MessageDialogOptions, void>("plugin:dialog|message");
const WINDOW = { label: "main" };
const windowIsFullscreen = framework<void, boolean>("plugin:window|is_fullscreen", WINDOW);
const windowSetFullscreen = framework<{ value: boolean }, void>("plugin:window|set_fullscreen", WINDOW);
const windowSetTitle = framework<{ value: string }, void>("plugin:window|set_title", WINDOW);
const windowClose = framework<void, void>("plugin:window|close", WINDOW);
const windowShow = framework<void, void>("plugin:window|show", WINDOW);
const windowSetFocus = framework<void, void>("plugin:window|set_focus", WINDOW);
const windowUnminimize = framework<void, void>("plugin:window|unminimize", WINDOW);
const windowDestroy = framework<void, void>("plugin:window|destroy", WINDOW);
const windowKeepOpen = framework<void, void>("plugin:window|keep_open", WINDOW);

/** The open dialog: a path, a list of paths (multiple), or null when cancelled. */
export const openDialog = (options: OpenDialogOptions = {}) => dialogOpen({ options });
/** The save dialog: the chosen path or null when cancelled. */
export const saveDialog = (options: SaveDialogOptions = {}) => dialogSave({ options });
export const messageDialog = (message: string, options: MessageDialogOptions = {}) =>
  dialogMessage({ message, ...options });
/** The application version the framework reports. */
export const appVersion = framework<void, string>("plugin:app|version");
export const isFullscreen = () => windowIsFullscreen();
export const setFullscreen = (value: boolean) => windowSetFullscreen({ value });
export const setWindowTitle = (value: string) => windowSetTitle({ value });

const windowCommands = {
  close: windowClose,
  show: windowShow,
  set_focus: windowSetFocus,
  unminimize: windowUnminimize,
  destroy: windowDestroy,
  keep_open: windowKeepOpen,
} as const;

export function windowCommand(command: keyof typeof windowCommands): Promise<void> {
  return windowCommands[command]();
}

export const relaunch = framework<void, void>("plugin:process|restart");

/** A newer package the update endpoint offers. */
export type UpdaterFound = { version: string; currentVersion: string; body?: string | null; date?: string | null };
/** What the host emits while it downloads (HOST_EVENTS.updaterDownload). */
export type UpdaterDownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };
/** Null when the endpoint offers nothing newer than the running version. */
export const updaterCheck = framework<void, UpdaterFound | null>("plugin:updater|check");
/** Downloads the offered package again, verifies its signature and installs it. */
export const updaterDownloadAndInstall = framework<void, void>("plugin:updater|download_and_install");
const clipboardWrite = framework<{ text: string }, void>("plugin:clipboard-manager|write_text");
export const clipboardWriteText = (text: string) => clipboardWrite({ text });
export const clipboardReadText = framework<void, string>("plugin:clipboard-manager|read_text");
/** The picture another program copied, as its MIME type and base64 bytes; fails when there is none. */
export const clipboardReadImage = framework<void, { mime: string; base64: string }>("plugin:clipboard-manager|read_image");

const shortcutIsRegistered = framework<{ shortcut: string }, boolean>("plugin:global-shortcut|is_registered");
const shortcutRegister = framework<{ shortcuts: string[]; handler: number }, void>("plugin:global-shortcut|register");
const shortcutUnregister = framework<{ shortcuts: string[] }, void>("plugin:global-shortcut|unregister");
export const globalShortcutCommands = { isRegistered: shortcutIsRegistered, register: shortcutRegister, unregister: shortcutUnregister };

type HttpReply = { status: number; statusText: string; url: string; headers: [string, string][]; rid: number };
const httpFetch = framework<
  { clientConfig: { method: string; url: string; headers: [string, string][]; connectTimeout?: number; maxBodyBytes?: number } },
  number
>(
  "plugin:http|fetch",
);
const httpSend = framework<{ rid: number }, HttpReply>("plugin:http|fetch_send");
const httpReadBody = framework<{ rid: number }, { data: string; done: boolean }>("plugin:http|fetch_read_body");
const httpCancel = framework<{ rid: number }, void>("plugin:http|fetch_cancel");
const httpCancelBody = framework<{ rid: number }, void>("plugin:http|fetch_cancel_body");

export type HttpGetLimits = { timeoutMs: number; maxBytes: number };
export type HttpGetResult = { status: number; contentType: string | null; base64: string };

/**
 * A plain GET made by the native side (so the page's cross-origin rules do not
 * apply). Gives up after `timeoutMs` and refuses a body announced or found
 * larger than `maxBytes`; both end in a failure. The native side counts the
 * body as it arrives, unpacked, and stops at `maxBytes`.
 */
export async function httpGet(url: string, limits: HttpGetLimits): Promise<HttpGetResult> {
  const rid = await httpFetch({
    clientConfig: { method: "GET", url, headers: [], connectTimeout: limits.timeoutMs, maxBodyBytes: limits.maxBytes },
  });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      void httpCancel({ rid }).catch(() => undefined);
      reject(new Error(`No answer from ${url} in time`));
    }, limits.timeoutMs);
  });
  try {
    const reply = await Promise.race([httpSend({ rid }), timeout]);
    const header = (name: string) => reply.headers.find(([k]) => k.toLowerCase() === name)?.[1] ?? null;
    const announced = Number(header("content-length"));
    if (Number.isFinite(announced) && announced > limits.maxBytes) {
      void httpCancelBody({ rid: reply.rid }).catch(() => undefined);
      throw new Error(`${url} is larger than ${limits.maxBytes} bytes`);
    }
    const body = await Promise.race([httpReadBody({ rid: reply.rid }), timeout]);
    if (Math.floor((body.data.length * 3) / 4) > limits.maxBytes + 2) throw new Error(`${url} is larger than ${limits.maxBytes} bytes`);
    return { status: reply.status, contentType: header("content-type"), base64: body.data };
  } finally {
    clearTimeout(timer);
  }
}
