// Quick Capture in the desktop window: the two global shortcuts follow the
// settings, and shortcuts and links put the clipboard's text into a new tab or
// onto the end of the active one (in memory: the file is not written).
import { useCallback, useEffect, useRef, useState } from "react";
import { windowCommand } from "../host";
import { htmlToMarkdown } from "../common/htmlToMarkdown";
import { editorKindForPath, isEmailPath } from "../editor";
import { parseKbCaptureUrl } from "./entryFormat";
import { parseCaptureUrl, planCapture, registerCaptureShortcuts, type CaptureMode } from "./capture";
import { readClipboardHtml, readClipboardText, type KbNewFields } from "./entries";
import type { CaptureSettings } from "../common/settings";

/** The window's tabs, as a capture sees them. */
export interface CaptureTabs {
  /** The tab an append goes to: the active one, else the first; null without tabs. */
  target(): { id: string; name: string; path: string | null; content: string } | null;
  /** The number the next untitled note is named with. */
  untitledCounter(): number;
  /** Replaces a tab's text; its editor takes it even while it has the focus. */
  setText(tabId: string, content: string): void;
  /** Opens a new tab that counts as unsaved, its cursor on the given line. */
  openNew(ext: string, content: string, stem: string, cursorLine: number): void;
}

/** Un-minimise, show, focus; failures are ignored. */
export async function focusMainWindow(): Promise<void> {
  for (const c of ["unminimize", "show", "set_focus"] as const) await windowCommand(c).catch(() => undefined);
}

export function useQuickCapture(
  tabs: CaptureTabs,
  deps: {
    settings: CaptureSettings;
    setStatus(text: string): void;
    activate(id: string): void;
    captureToKb(fields: KbNewFields): Promise<void>;
    /** Brings the tabs to the front when another view (the Knowledge Base) covers them. */
    showTabs(): void;
  },
) {
  const [failed, setFailed] = useState<CaptureMode[]>([]);
  const latest = useRef(deps);
  latest.current = deps;

  const runCapture = useCallback(
    (text: string, html: string, mode: CaptureMode) => {
      const { settings, setStatus } = latest.current;
      const active = tabs.target();
      const target = active
        ? {
            id: active.id,
            name: active.name,
            content: active.content,
            isMarkdown: editorKindForPath(active.path ?? active.name) === "markdown",
            readOnly: isEmailPath(active.path),
          }
        : null;
      const plan = planCapture(text, html, mode, target, settings, tabs.untitledCounter(), htmlToMarkdown);
      if (plan.kind === "empty") return setStatus("Nothing to capture: the clipboard is empty or holds no text");
      if (plan.kind === "readOnly") return setStatus(`Nothing appended: ${plan.name} opens read-only. Switch to a note you can edit`);
      if (plan.kind === "append") {
        tabs.setText(plan.tabId, plan.content);
        latest.current.activate(plan.tabId);
        latest.current.showTabs();
        setStatus(`Appended clipboard to ${plan.name}`);
        if (settings.focusAppend) void focusMainWindow();
        return;
      }
      const dot = plan.name.lastIndexOf(".");
      tabs.openNew(plan.name.slice(dot + 1), plan.content, plan.name.slice(0, dot), plan.cursorLine);
      latest.current.showTabs();
      setStatus(`Captured clipboard to ${plan.name}`);
      if (settings.focusNew) void focusMainWindow();
    },
    [tabs],
  );

  const runRef = useRef(runCapture);
  runRef.current = runCapture;

  /** A "zudoze://" link from another program: it only ever adds text, never changes a file. */
  const handleLink = useCallback((link: string) => {
    if (!latest.current.settings.urlSchemeEnabled) return;
    const kb = parseKbCaptureUrl(link);
    if (kb) {
      void latest.current.captureToKb(kb);
      return;
    }
    const c = parseCaptureUrl(link);
    if (c) runRef.current(c.text, "", c.mode);
  }, []);

  const { enabled, hotkeyNew, hotkeyAppend } = deps.settings;
  useEffect(() => {
    if (!enabled) {
      setFailed([]);
      return;
    }
    let live = true;
    let release: (() => Promise<void>) | null = null;
    void registerCaptureShortcuts({ new: hotkeyNew, append: hotkeyAppend }, async (mode) => {
      const [text, html] = await Promise.all([readClipboardText(), readClipboardHtml()]);
      runRef.current(text, html, mode);
    }).then((r) => {
      if (!live) return void r.unregister();
      release = r.unregister;
      setFailed(r.failed);
      if (r.failed.length > 0) latest.current.setStatus(`Capture hotkey already in use: ${r.failed.join(", ")}`);
    });
    return () => {
      live = false;
      void release?.();
    };
  }, [enabled, hotkeyNew, hotkeyAppend]);

  return { failed, runCapture, handleLink };
}
