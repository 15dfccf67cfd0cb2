// Pages (shown in place of the tabs' views: Knowledge Base, sync, backups)
// and dialogs (settings, About, tips) the window can open. A built one is an
// entry in PANELS; until then its button says it is not available yet.
import { useCallback, useState, type ReactNode } from "react";
import type { CaptureSettings } from "../common/settings";
import type { SettingsPageContext } from "./settings/dialogModel";
import { lazyComponent } from "../ui/lazyComponent";
import type { SettingsPageId } from "./settings/dialogModel";
import type { FontStack, ThemeId } from "./theme";

// Dialogs load on first opening.
const AboutDialog = lazyComponent(() => import("./about/AboutDialog").then((m) => m.AboutDialog));
const TipsTour = lazyComponent(() => import("./about/TipsTour").then((m) => m.TipsTour));
const SettingsDialog = lazyComponent(() => import("./settings/SettingsDialog").then((m) => m.SettingsDialog));

export type PanelId = "kb" | "settings" | "tips" | "about";

/** How the status bar names each panel while it is not built. */
export const PANEL_NAMES: Readonly<Record<PanelId, string>> = {
  kb: "The Knowledge Base",
  settings: "The settings dialog",
  tips: "The tips tour",
  about: "The About dialog",
};

/** What the shell hands a panel. */
export type PanelProps = {
  close: () => void;
  setStatus: (text: string) => void;
  openPath: (path: string) => Promise<void>;
  captureSettings: CaptureSettings;
  setCaptureSettings: (next: CaptureSettings) => void;
  /** Quick Capture shortcuts that failed to register ("new", "append"). */
  failedCaptureShortcuts: readonly string[];
  theme: ThemeId;
  setTheme: (theme: ThemeId) => void;
  fontStack: FontStack;
  setFontStack: (font: FontStack) => void;
  /** Settings pages that other areas own (Knowledge Base, sync, backup, export, plan). */
  renderSettingsPage?: (page: SettingsPageId, ctx: SettingsPageContext) => ReactNode | undefined;
  /** The card the tips tour opens at ("" for the first). */
  tipsStart?: string;
};

export type Panel = {
  /** A page replaces the editor area; a dialog shows over the window. */
  kind: "page" | "dialog";
  render: (props: PanelProps) => ReactNode;
};

export const PANELS: Partial<Record<PanelId, Panel>> = {
  about: { kind: "dialog", render: (p) => <AboutDialog onClose={p.close} /> },
  tips: { kind: "dialog", render: (p) => <TipsTour startId={p.tipsStart ?? ""} onClose={p.close} /> },
  settings: {
    kind: "dialog",
    render: (p) => (
      <SettingsDialog
        settings={p.captureSettings}
        onChange={p.setCaptureSettings}
        failed={p.failedCaptureShortcuts}
        theme={p.theme}
        onThemeChange={p.setTheme}
        fontStack={p.fontStack}
        onFontStackChange={p.setFontStack}
        renderPage={p.renderSettingsPage}
        onClose={p.close}
      />
    ),
  },
};

export type Panels = {
  open: PanelId | null;
  page: Panel | null;
  dialog: Panel | null;
  show: (id: PanelId) => void;
  toggle: (id: PanelId) => void;
  close: () => void;
};

export function usePanels(setStatus: (text: string) => void): Panels {
  const [open, setOpen] = useState<PanelId | null>(null);
  const show = useCallback(
    (id: PanelId) => {
      if (PANELS[id]) setOpen(id);
      else setStatus(`${PANEL_NAMES[id]} is not available in this build yet`);
    },
    [setStatus],
  );
  const toggle = useCallback(
    (id: PanelId) => {
      if (open === id) setOpen(null);
      else show(id);
    },
    [open, show],
  );
  const close = useCallback(() => setOpen(null), []);
  const panel = open ? (PANELS[open] ?? null) : null;
  return {
    open,
    page: panel?.kind === "page" ? panel : null,
    dialog: panel?.kind === "dialog" ? panel : null,
    show,
    toggle,
    close,
  };
}
