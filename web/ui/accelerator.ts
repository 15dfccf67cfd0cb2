// Accelerator texts as the global-shortcut facility takes them ("Control+Shift+K"),
// built from key presses by the shortcut recorder and shown as button labels.

export type KeyPress = {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
};

/** What a key press means to a recorder that is listening. */
export type RecordStep = { kind: "stop" } | { kind: "ignore" } | { kind: "capture"; accelerator: string };

const MODIFIER_KEYS = new Set(["Control", "Meta", "Alt", "Shift", "OS"]);

const NAMED_KEYS: Record<string, string> = {
  " ": "Space",
  Spacebar: "Space",
  ArrowUp: "Up",
  ArrowDown: "Down",
  ArrowLeft: "Left",
  ArrowRight: "Right",
  Enter: "Enter",
  Tab: "Tab",
  Backspace: "Backspace",
  Delete: "Delete",
};

/** The key's part of an accelerator: one character in upper case, a few fixed names, else the key's own name. */
export function acceleratorKeyName(key: string): string {
  const named = NAMED_KEYS[key];
  if (named) return named;
  // One character, counted in code points so that an astral character stays one key.
  if ([...key].length === 1) return key.toUpperCase();
  return key;
}

export function recordStep(e: KeyPress): RecordStep {
  if (e.key === "Escape") return { kind: "stop" };
  if (MODIFIER_KEYS.has(e.key)) return { kind: "ignore" };
  if (!e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey) return { kind: "ignore" };
  const parts: string[] = [];
  if (e.ctrlKey) parts.push("Control");
  if (e.metaKey) parts.push("Super");
  if (e.altKey) parts.push("Alt");
  if (e.shiftKey) parts.push("Shift");
  parts.push(acceleratorKeyName(e.key));
  return { kind: "capture", accelerator: parts.join("+") };
}

export function isMacPlatform(platform: string): boolean {
  return platform.toLowerCase().includes("mac");
}

/** The label shown for an accelerator: "CommandOrControl+Alt+N" reads "Ctrl + Alt + N" off a Mac. */
export function formatAccelerator(accelerator: string, platform: string = browserPlatform()): string {
  const mac = isMacPlatform(platform);
  return accelerator
    .split("+")
    .map((part) => {
      if (part === "CommandOrControl") return mac ? "Cmd" : "Ctrl";
      if (part === "Super") return mac ? "Cmd" : "Win";
      if (part === "Control") return "Ctrl";
      return part;
    })
    .join(" + ");
}

function browserPlatform(): string {
  return typeof navigator === "undefined" ? "" : navigator.platform ?? "";
}
