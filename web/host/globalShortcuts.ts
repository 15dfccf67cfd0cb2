// Desktop-wide shortcuts: one registration per accelerator, presses delivered
// by the host as "global-shortcut:event" with the handler number given at
// registration. A registration of an accelerator this page already holds
// replaces the earlier one, so the newest owner gets the key.
import { listen } from "./channel";
import { HOST_EVENTS } from "./events";
import { globalShortcutCommands as native } from "./framework";

type ShortcutEvent = { shortcut?: string; handler?: unknown; state?: string };

const handlers = new Map<number, () => void>();
/** Which registration holds each accelerator now. */
const owners = new Map<string, number>();
let nextHandler = 1;
let listening: Promise<unknown> | null = null;

function ensureListening(): Promise<unknown> {
  listening ??= listen<ShortcutEvent>(HOST_EVENTS.globalShortcut, (e) => {
    const p = e.payload;
    if (!p || p.state === "Released" || typeof p.handler !== "number") return;
    handlers.get(p.handler)?.();
  }).catch(() => {
    listening = null;
  });
  return listening;
}

/** Registers `accelerator`; the promise fails with the host's text when it cannot. Returns the release. */
export async function registerGlobalShortcut(accelerator: string, onPress: () => void): Promise<() => Promise<void>> {
  await ensureListening();
  if (await native.isRegistered({ shortcut: accelerator }).catch(() => false)) {
    await native.unregister({ shortcuts: [accelerator] }).catch(() => undefined);
  }
  const id = nextHandler++;
  handlers.set(id, onPress);
  try {
    await native.register({ shortcuts: [accelerator], handler: id });
  } catch (e) {
    handlers.delete(id);
    throw e;
  }
  const previous = owners.get(accelerator);
  if (previous !== undefined) handlers.delete(previous);
  owners.set(accelerator, id);
  return async () => {
    handlers.delete(id);
    // A later registration took the key over: leave it to that one.
    if (owners.get(accelerator) !== id) return;
    owners.delete(accelerator);
    await native.unregister({ shortcuts: [accelerator] }).catch(() => undefined);
  };
}

/** The host has no desktop-wide shortcuts (a Wayland session, the test bridge), as opposed to one key being taken. */
export function globalShortcutsUnavailable(error: unknown): boolean {
  const text = String(error instanceof Error ? error.message : error);
  return /not (supported|available) on this desktop/.test(text);
}
