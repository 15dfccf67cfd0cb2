// The settings dialog: categories on the left, the chosen page on the right.
// Every page applies its edits at once except Export, which edits a working copy
// guarded by the leave prompt. Pages owned by other areas (export, sync, backup,
// Knowledge Base, plan) come in through `renderPage`.
import { useEffect, useRef, useState, type ReactNode } from "react";
import type { CaptureSettings } from "../../common/settings";
import type { FontStack, ThemeId } from "../theme";
import {
  SETTINGS_NAV,
  answerPrompt,
  exportDraftFrom,
  followSettings,
  isDraftDirty,
  navEntryFor,
  openDialogState,
  requestLeave,
  resetDraft,
  type DialogState,
  type SettingsPageContext,
  type LeaveAction,
  type SettingsPageId,
} from "./dialogModel";
import { AppearancePage } from "./AppearancePage";
import { CapturePage } from "./CapturePage";
import { LinksPage } from "./LinksPage";
import { PastePage } from "./PastePage";
import { PluginsPage } from "./PluginsPage";

export type SettingsDialogProps = {
  settings: CaptureSettings;
  onChange(next: CaptureSettings): void;
  failed: readonly string[];
  theme: ThemeId;
  onThemeChange(theme: ThemeId): void;
  fontStack: FontStack;
  onFontStackChange(font: FontStack): void;
  /** Pages that other areas build; a page with nothing here says it is not in this build. */
  renderPage?(page: SettingsPageId, ctx: SettingsPageContext): ReactNode | undefined;
  onClose(): void;
};

const NOT_BUILT: Partial<Record<SettingsPageId, string>> = {
  export: "Export",
  sync: "Sync",
  backup: "Backup & Restore",
  kb: "Knowledge Base",
  plan: "Project Plan",
};

function copyToClipboard(text: string) {
  try {
    void navigator.clipboard?.writeText(text).catch(() => undefined);
  } catch {
    // No clipboard in this page: nothing happens.
  }
}

export function SettingsDialog(p: SettingsDialogProps) {
  const [state, setState] = useState<DialogState>(() => openDialogState(p.settings));
  const settingsRef = useRef(p.settings);
  const stateRef = useRef(state);
  stateRef.current = state;

  // A change made elsewhere reaches a clean working copy.
  useEffect(() => {
    const previous = settingsRef.current;
    settingsRef.current = p.settings;
    if (previous !== p.settings) setState((s) => followSettings(s, previous, p.settings));
  }, [p.settings]);

  const run = (action: LeaveAction | null) => {
    if (!action) return;
    if (action.kind === "close") p.onClose();
    else setState((s) => ({ ...s, page: action.page }));
  };

  const leave = (action: LeaveAction) => {
    const r = requestLeave(stateRef.current, settingsRef.current, action);
    setState(r.state);
    run(r.run);
  };

  const answer = (choice: "keep" | "discard" | "save") => {
    const r = answerPrompt(stateRef.current, settingsRef.current, choice);
    if (r.save) {
      settingsRef.current = r.save;
      p.onChange(r.save);
    }
    setState(r.state);
    run(r.run);
  };

  const leaveRef = useRef(leave);
  leaveRef.current = leave;
  useEffect(() => {
    // Keys that a dropdown or the shortcut recorder stop never get here.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      e.preventDefault();
      e.stopPropagation();
      leaveRef.current({ kind: "close" });
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const dirty = isDraftDirty(state, p.settings);
  const ctx: SettingsPageContext = {
    settings: p.settings,
    setField: (key, value) => p.onChange({ ...p.settings, [key]: value }),
    navigate: (page) => leave({ kind: "navigate", page }),
    copyText: copyToClipboard,
    exportDraft: state.draft,
    exportDirty: dirty,
    onExportDraft: (fields) => setState((s) => ({ ...s, draft: { ...s.draft, ...fields } })),
    onExportSave: () => {
      const next = { ...p.settings, ...stateRef.current.draft };
      settingsRef.current = next;
      p.onChange(next);
    },
    onExportCancel: () => setState((s) => ({ ...s, draft: exportDraftFrom(settingsRef.current) })),
    onExportReset: () => setState((s) => resetDraft(s)),
  };

  const page = (): ReactNode => {
    const own = p.renderPage?.(state.page, ctx);
    if (own !== undefined) return own;
    switch (state.page) {
      case "capture":
        return <CapturePage ctx={ctx} failed={p.failed} />;
      case "appearance":
        return (
          <AppearancePage
            ctx={ctx}
            theme={p.theme}
            onThemeChange={p.onThemeChange}
            fontStack={p.fontStack}
            onFontStackChange={p.onFontStackChange}
          />
        );
      case "paste":
        return <PastePage ctx={ctx} />;
      case "url":
        return <LinksPage ctx={ctx} />;
      case "plugins":
        return <PluginsPage ctx={ctx} />;
      default:
        return (
          <section className="settings-section">
            {(state.page === "kb" || state.page === "plan") && (
              <button type="button" className="settings-link settings-back" onClick={() => ctx.navigate("plugins")}>
                ‹ Plugins
              </button>
            )}
            <h3>{NOT_BUILT[state.page]}</h3>
            <p className="settings-hint">{`The ${NOT_BUILT[state.page]} settings are not available in this build yet.`}</p>
          </section>
        );
    }
  };

  const current = navEntryFor(state.page);
  return (
    <div
      className="dialog-backdrop settings-backdrop"
      role="dialog"
      aria-modal="true"
      aria-label="Settings"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) leave({ kind: "close" });
      }}
    >
      <div className="settings-dialog" onMouseDown={(e) => e.stopPropagation()}>
        <button type="button" className="settings-close" aria-label="Close" onClick={() => leave({ kind: "close" })}>
          ×
        </button>
        <h2 className="dialog-title">Settings</h2>
        <div className="settings-body">
          <nav className="settings-nav" aria-label="Settings categories">
            {SETTINGS_NAV.map((n) => (
              <button
                type="button"
                key={n.id}
                className={n.id === current ? "settings-nav-item active" : "settings-nav-item"}
                aria-current={n.id === current ? "page" : undefined}
                onClick={() => leave({ kind: "navigate", page: n.id })}
              >
                {n.label}
              </button>
            ))}
          </nav>
          <div className="settings-page">{page()}</div>
        </div>
        {state.pending && (
          <div className="settings-leave-backdrop">
            <div className="settings-leave" role="alertdialog" aria-modal="true" aria-label="Unsaved changes">
              <p>You have unsaved export settings.</p>
              <div className="dialog-actions">
                <button type="button" autoFocus onClick={() => answer("keep")}>
                  Keep editing
                </button>
                <button type="button" onClick={() => answer("discard")}>
                  Discard
                </button>
                <button type="button" className="btn-primary" onClick={() => answer("save")}>
                  Save
                </button>
              </div>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
