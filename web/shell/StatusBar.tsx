// The line along the window's bottom: messages, the file's path, words, the
// font and theme switches, the automatic backup's state and the editor mode.
import type { ReactNode } from "react";
import { backupChip, type AutoBackupStatus } from "./status";
import {
  FONT_STACK_LABELS,
  THEME_DOT_COLORS,
  THEME_LABELS,
  type FontStack,
  type ThemeId,
} from "./theme";
import { formatWordCount } from "./wordCount";

export type EditorMode = "live" | "source" | "reading";

export type StatusBarProps = {
  message: string;
  /** The active tab, or null when none is active. */
  activeTab: { path: string | null } | null;
  wordCount: number;
  fontStack: FontStack;
  onCycleFontStack: () => void;
  theme: ThemeId;
  onCycleTheme: () => void;
  autoBackup?: AutoBackupStatus;
  autoBackupEnabled?: boolean;
  onBackupErrorClick?: () => void;
  /** The outline button, shown when given (the outline panel owns it). */
  outlineButton?: ReactNode;
  /** The editor-mode switch shows when this is true. */
  showModeSwitch: boolean;
  editorMode: EditorMode;
  onEditorMode: (mode: EditorMode) => void;
  /** The clock for the backup chip (tests). */
  now?: number;
};

const MODES: { mode: EditorMode; label: string }[] = [
  { mode: "live", label: "Live" },
  { mode: "source", label: "Source" },
  { mode: "reading", label: "Reading" },
];

export function statusPathText(activeTab: { path: string | null } | null): string {
  if (!activeTab) return "";
  return activeTab.path ?? "Untitled buffer";
}

/** The line along the window's bottom edge. */
export function StatusBar(p: StatusBarProps) {
  const chip = p.autoBackup ? backupChip(p.autoBackup, p.autoBackupEnabled ?? false, p.now ?? Date.now()) : null;
  const path = statusPathText(p.activeTab);
  return (
    <footer className="status-bar">
      <span className="status-message" role="status" data-testid="status-message">
        {p.message}
      </span>
      <span className="status-path" title={path || undefined} data-testid="status-path">
        {path}
      </span>
      {chip &&
        (chip.clickable ? (
          <button type="button" className={`backup-chip backup-chip-${p.autoBackup!.state} status-btn`} title={chip.tooltip ?? undefined} onClick={p.onBackupErrorClick}>
            {chip.text}
          </button>
        ) : (
          <span className={`backup-chip backup-chip-${p.autoBackup!.state}`} title={chip.tooltip ?? undefined}>
            {chip.spinner && <span className="spinner" aria-hidden="true" />}
            {chip.text}
          </span>
        ))}
      <span className="status-words" data-testid="word-count">
        {formatWordCount(p.wordCount)}
      </span>
      <button
        type="button"
        className="status-btn"
        title="Cycle font (System → Inter → Noto)"
        aria-label="Cycle font stack"
        onClick={p.onCycleFontStack}
      >
        {FONT_STACK_LABELS[p.fontStack]}
      </button>
      <button
        type="button"
        className="status-btn"
        title="Cycle theme (Clean → Warm → Nord → Solarized)"
        aria-label="Cycle color theme"
        onClick={p.onCycleTheme}
      >
        <span className="theme-dot" style={{ background: THEME_DOT_COLORS[p.theme] }} aria-hidden="true" />
        {THEME_LABELS[p.theme]}
      </button>
      {p.outlineButton}
      {p.showModeSwitch && (
        <div className="mode-switch" role="group" aria-label="Editor mode">
          {MODES.map((m) => (
            <button
              key={m.mode}
              type="button"
              className={p.editorMode === m.mode ? "active" : undefined}
              aria-pressed={p.editorMode === m.mode}
              onClick={() => p.onEditorMode(m.mode)}
            >
              {m.label}
            </button>
          ))}
        </div>
      )}
    </footer>
  );
}
