// Quick Capture: the clipboard into a new note or onto the end of the note the
// user was last in, by global shortcuts or by "zudoze://new" and
// "zudoze://append" links. The shell applies what `planCapture` decides.
import { globalShortcutsUnavailable, registerGlobalShortcut } from "../host";

export type CaptureMode = "new" | "append";

/** The mode and text of a "zudoze://new" or "zudoze://append" link, or null. */
export function parseCaptureUrl(link: string): { mode: CaptureMode; text: string } | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== "zudoze:") return null;
  const kind = (url.host || url.pathname.replace(/^\/+/, "")).toLowerCase();
  const text = url.searchParams.get("content") ?? url.searchParams.get("text") ?? "";
  if (kind === "append") return { mode: "append", text };
  if (kind === "new" || kind === "") return { mode: "new", text };
  return null;
}

export function separatorText(separator: string): string {
  if (separator === "rule") return "\n\n---\n\n";
  if (separator === "newline") return "\n";
  return "\n\n";
}

/** The active tab; `readOnly` when its view shows a file that is never edited (an e-mail). */
export type CaptureTarget = { id: string; name: string; content: string; isMarkdown: boolean; readOnly?: boolean } | null;

export type CaptureSettingsView = { format: string; separator: string; pasteWebAsMarkdown: boolean };

export type CapturePlan =
  | { kind: "empty" }
  | { kind: "readOnly"; name: string }
  | { kind: "append"; tabId: string; content: string; name: string }
  | { kind: "new"; name: string; content: string; cursorLine: number };

/**
 * What a capture does: the text (HTML turned into Markdown when the target is
 * Markdown), then an addition to `target` in append mode, else a new note
 * "new-{counter}.{format}". Nothing is ever added to a read-only tab.
 */
export function planCapture(
  text: string,
  html: string,
  mode: CaptureMode,
  target: CaptureTarget,
  settings: CaptureSettingsView,
  counter: number,
  htmlToMarkdown: (html: string) => string,
): CapturePlan {
  const appendTo = mode === "append" ? target : null;
  const markdown = appendTo ? appendTo.isMarkdown : settings.format === "md";
  let captured = text;
  if (markdown && settings.pasteWebAsMarkdown && html.trim() !== "") {
    const converted = htmlToMarkdown(html).trim();
    if (converted) captured = converted;
  }
  if (captured.trim() === "") return { kind: "empty" };
  if (appendTo?.readOnly) return { kind: "readOnly", name: appendTo.name };
  if (appendTo) {
    const content =
      appendTo.content.trim() !== "" ? appendTo.content.replace(/\s+$/, "") + separatorText(settings.separator) + captured : captured;
    return { kind: "append", tabId: appendTo.id, content, name: appendTo.name };
  }
  return {
    kind: "new",
    name: `new-${counter}.${settings.format}`,
    content: captured,
    cursorLine: captured.split("\n").length,
  };
}

export type ShortcutRegistration = { failed: CaptureMode[]; unregister: () => Promise<void> };

/** Registers the two capture shortcuts (empty texts skipped); the names that failed come back. */
export async function registerCaptureShortcuts(
  shortcuts: Record<CaptureMode, string>,
  onShortcut: (mode: CaptureMode) => void,
): Promise<ShortcutRegistration> {
  const failed: CaptureMode[] = [];
  const releases: (() => Promise<void>)[] = [];
  for (const mode of ["new", "append"] as const) {
    const accelerator = shortcuts[mode];
    if (!accelerator) continue;
    try {
      releases.push(await registerGlobalShortcut(accelerator, () => onShortcut(mode)));
    } catch (e) {
      // No desktop-wide shortcuts here at all (no X11 display): nothing to report.
      if (globalShortcutsUnavailable(e)) break;
      failed.push(mode);
    }
  }
  return {
    failed,
    unregister: async () => {
      for (const release of releases) await release();
    },
  };
}
