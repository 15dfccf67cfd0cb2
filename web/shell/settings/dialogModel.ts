// The settings dialog's navigation and its guard for unsaved export settings:
// the Export page edits a working copy, and leaving it while that copy differs
// from the stored record asks first.
import { DEFAULT_CAPTURE_SETTINGS, type CaptureSettings } from "../../common/settings";

export type SettingsPageId = "capture" | "appearance" | "paste" | "url" | "export" | "plugins" | "sync" | "backup" | "kb" | "plan";

export const SETTINGS_NAV: readonly { id: SettingsPageId; label: string }[] = [
  { id: "capture", label: "Quick Capture" },
  { id: "appearance", label: "Appearance" },
  { id: "paste", label: "Paste" },
  { id: "url", label: "Links from apps" },
  { id: "export", label: "Export" },
  { id: "plugins", label: "Plugins" },
  { id: "sync", label: "Sync" },
  { id: "backup", label: "Backup & Restore" },
];

/** The entry marked current: the plugin pages have none of their own. */
export function navEntryFor(page: SettingsPageId): SettingsPageId {
  return page === "kb" || page === "plan" ? "plugins" : page;
}

export const EXPORT_FIELDS = [
  "docxStyle",
  "docxFontLatin",
  "docxFontComplex",
  "docxFontEastAsian",
  "pdfFontLatin",
  "pdfFontThai",
  "pdfFontMono",
] as const;

export type ExportDraft = Pick<CaptureSettings, (typeof EXPORT_FIELDS)[number]>;

export function exportDraftFrom(s: CaptureSettings): ExportDraft {
  const d = {} as Record<string, unknown>;
  for (const k of EXPORT_FIELDS) d[k] = s[k];
  return d as ExportDraft;
}

export function exportDraftDirty(a: ExportDraft, b: ExportDraft): boolean {
  return EXPORT_FIELDS.some((k) => a[k] !== b[k]);
}

export type LeaveAction = { kind: "navigate"; page: SettingsPageId } | { kind: "close" };

export type DialogState = {
  page: SettingsPageId;
  draft: ExportDraft;
  pending: LeaveAction | null;
};

export function openDialogState(settings: CaptureSettings): DialogState {
  return { page: "capture", draft: exportDraftFrom(settings), pending: null };
}

export function isDraftDirty(state: DialogState, settings: CaptureSettings): boolean {
  return exportDraftDirty(state.draft, exportDraftFrom(settings));
}

/** A leave action either runs now or waits behind the prompt (the newest one replaces an older). */
export function requestLeave(state: DialogState, settings: CaptureSettings, action: LeaveAction): { state: DialogState; run: LeaveAction | null } {
  if (state.page === "export" && isDraftDirty(state, settings)) return { state: { ...state, pending: action }, run: null };
  return { state, run: action };
}

export type PromptChoice = "keep" | "discard" | "save";

/**
 * The leave prompt's answer. "save" hands back the record to store; the pending
 * action runs after "discard" and "save".
 */
export function answerPrompt(
  state: DialogState,
  settings: CaptureSettings,
  choice: PromptChoice,
): { state: DialogState; run: LeaveAction | null; save: CaptureSettings | null } {
  if (choice === "keep") return { state: { ...state, pending: null }, run: null, save: null };
  const run = state.pending;
  if (choice === "discard") return { state: { ...state, draft: exportDraftFrom(settings), pending: null }, run, save: null };
  return { state: { ...state, pending: null }, run, save: { ...settings, ...state.draft } };
}

/** A change of the stored record reaches the working copy only while the user has not edited it. */
export function followSettings(state: DialogState, previous: CaptureSettings, next: CaptureSettings): DialogState {
  if (exportDraftDirty(state.draft, exportDraftFrom(previous))) return state;
  return { ...state, draft: exportDraftFrom(next) };
}

export function resetDraft(state: DialogState): DialogState {
  return { ...state, draft: exportDraftFrom(DEFAULT_CAPTURE_SETTINGS as CaptureSettings) };
}

/** The rows field: rounded, clamped; a non-finite value is ignored (null). */
export function tabRowsFromInput(text: string, range: { min: number; max: number }): number | null {
  const n = Math.round(Number(text));
  if (!Number.isFinite(n)) return null;
  return Math.min(range.max, Math.max(range.min, n));
}

/** What every settings page gets from the dialog. */
export type SettingsPageContext = {
  settings: CaptureSettings;
  setField<K extends keyof CaptureSettings>(key: K, value: CaptureSettings[K]): void;
  navigate(page: SettingsPageId): void;
  copyText(text: string): void;
  /** The Export page's working copy. */
  exportDraft: ExportDraft;
  exportDirty: boolean;
  onExportDraft(fields: Partial<ExportDraft>): void;
  onExportSave(): void;
  onExportCancel(): void;
  onExportReset(): void;
};
