// The settings store: every user setting is one text value in page storage
// under the prefix "zudoze.". Reads never fail (a refused or full storage
// gives the caller's default) and writes that fail are dropped.

export const SETTINGS_PREFIX = "zudoze.";

/** The storage the accessors use; tests swap it. One that cannot be listed has no `length`/`key`. */
type KeyValueStore = Pick<Storage, "getItem" | "setItem" | "removeItem"> & Partial<Pick<Storage, "length" | "key">>;

let storeOverride: KeyValueStore | null | undefined;

export function setSettingsStorageForTests(store: KeyValueStore | null | undefined): void {
  storeOverride = store;
}

function store(): KeyValueStore | null {
  if (storeOverride !== undefined) return storeOverride;
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** Raw read of a full key (with its prefix); null when missing or unreadable. */
export function readRaw(fullKey: string): string | null {
  try {
    const s = store();
    return s ? s.getItem(fullKey) : null;
  } catch {
    return null;
  }
}

/** Raw write of a full key; false when it was not kept (no storage, refused or full). */
export function writeRaw(fullKey: string, value: string): boolean {
  try {
    const s = store();
    if (!s) return false;
    s.setItem(fullKey, value);
    return true;
  } catch {
    /* storage refused or full: the setting is simply not kept */
    return false;
  }
}

/** The full keys of every stored setting (those with the prefix); as many as could be read. */
export function storedSettingKeys(): string[] {
  const keys: string[] = [];
  try {
    const s = store();
    if (!s?.key || s.length === undefined) return keys;
    for (let i = 0; i < s.length; i++) {
      const key = s.key(i);
      if (key !== null && key.startsWith(SETTINGS_PREFIX)) keys.push(key);
    }
  } catch {
    /* what was listed so far */
  }
  return keys;
}

export function removeRaw(fullKey: string): void {
  try {
    store()?.removeItem(fullKey);
  } catch {
    /* ignored */
  }
}

export function getSetting(key: string, fallback: string): string {
  const v = readRaw(SETTINGS_PREFIX + key);
  return v === null ? fallback : v;
}

export function setSetting(key: string, value: string): void {
  writeRaw(SETTINGS_PREFIX + key, value);
}

export function getBoolSetting(key: string, fallback: boolean): boolean {
  const v = readRaw(SETTINGS_PREFIX + key);
  return v === null ? fallback : v === "true";
}

export function setBoolSetting(key: string, value: boolean): void {
  writeRaw(SETTINGS_PREFIX + key, value ? "true" : "false");
}

export function getNumberSetting(key: string, fallback: number): number {
  const v = readRaw(SETTINGS_PREFIX + key);
  if (v === null) return fallback;
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

export function setNumberSetting(key: string, value: number): void {
  writeRaw(SETTINGS_PREFIX + key, String(value));
}

export type NumberRange = { min: number; max: number; whole?: boolean };

/**
 * A stored text as a number when it lies in the range (and is whole, when the
 * range asks for it), else the fallback. Unlike `clampWhole`, a value outside
 * the range is not pulled into it: it is not trusted at all.
 */
export function numberInRange(text: string | null, fallback: number, range: NumberRange): number {
  const n = text === null || text.trim() === "" ? NaN : Number(text);
  const fits = Number.isFinite(n) && n >= range.min && n <= range.max && (!range.whole || Number.isInteger(n));
  return fits ? n : fallback;
}

/**
 * The typed reads over one source of stored texts: page storage, unless a
 * caller (a test) passes its own. `read` takes the whole key, prefix included.
 */
export function settingsReader(read: (fullKey: string) => string | null = readRaw) {
  const text = (key: string) => read(SETTINGS_PREFIX + key);
  return {
    text: (key: string, fallback: string) => text(key) ?? fallback,
    bool: (key: string, fallback: boolean) => {
      const v = text(key);
      return v === null ? fallback : v === "true";
    },
    numberInRange: (key: string, fallback: number, range: NumberRange) => numberInRange(text(key), fallback, range),
  };
}

/**
 * A record kept as JSON under one key. Stored fields are laid over a copy of
 * the defaults, so fields added later get their defaults; anything that does
 * not parse or is not an object gives the defaults.
 */
export function getRecordSetting<T extends object>(key: string, defaults: T): T {
  const v = readRaw(SETTINGS_PREFIX + key);
  if (v === null) return { ...defaults };
  try {
    const parsed: unknown = JSON.parse(v);
    if (!parsed || typeof parsed !== "object" || Array.isArray(parsed)) return { ...defaults };
    return { ...defaults, ...(parsed as Partial<T>) };
  } catch {
    return { ...defaults };
  }
}

/** A list kept as JSON under one key; anything but a list gives the default. */
export function getListSetting<T>(key: string, fallback: T[]): T[] {
  const v = readRaw(SETTINGS_PREFIX + key);
  if (v === null) return [...fallback];
  try {
    const parsed: unknown = JSON.parse(v);
    return Array.isArray(parsed) ? (parsed as T[]) : [...fallback];
  } catch {
    return [...fallback];
  }
}

export function setJsonSetting(key: string, value: unknown): void {
  let text: string;
  try {
    text = JSON.stringify(value);
  } catch {
    return;
  }
  writeRaw(SETTINGS_PREFIX + key, text);
}

// ---- General preferences ----

export type CaptureSeparator = "blank" | "rule" | "newline";
export type CaptureFormat = "md" | "txt" | "html";
export type DocxStyle = "sarabun-th" | "cordia";
export type PdfStyle = "live";
export type TabLayout = "single" | "multi";

// The password of encrypted automatic backups is deliberately not a field:
// it must never sit in page storage, and the native store that will hold it
// does not exist yet.
export type CaptureSettings = {
  enabled: boolean;
  hotkeyNew: string;
  hotkeyAppend: string;
  separator: CaptureSeparator;
  format: CaptureFormat;
  focusNew: boolean;
  focusAppend: boolean;
  pasteWebAsMarkdown: boolean;
  htmlImageMaxMB: number;
  urlSchemeEnabled: boolean;
  docxStyle: DocxStyle;
  docxFontLatin: string;
  docxFontComplex: string;
  docxFontEastAsian: string;
  pdfStyle: PdfStyle;
  pdfFontLatin: string;
  pdfFontThai: string;
  pdfFontMono: string;
  tabLayout: TabLayout;
  tabMaxRows: number;
  autoBackupEnabled: boolean;
  autoBackupFolder: string;
  autoBackupKeep: number;
  autoBackupEncrypt: boolean;
};

export const DEFAULT_CAPTURE_HOTKEYS = Object.freeze({
  new: "CommandOrControl+Alt+N",
  append: "CommandOrControl+Alt+L",
});

export const TAB_MAX_ROWS_RANGE = Object.freeze({ min: 1, max: 8 });
export const AUTO_BACKUP_KEEP_RANGE = Object.freeze({ min: 1, max: 90 });
export const DOCX_STYLES: readonly DocxStyle[] = ["sarabun-th", "cordia"];
export const PDF_STYLES: readonly PdfStyle[] = ["live"];

export const DEFAULT_CAPTURE_SETTINGS: Readonly<CaptureSettings> = Object.freeze({
  enabled: true,
  hotkeyNew: DEFAULT_CAPTURE_HOTKEYS.new,
  hotkeyAppend: DEFAULT_CAPTURE_HOTKEYS.append,
  separator: "blank",
  format: "md",
  focusNew: true,
  focusAppend: false,
  pasteWebAsMarkdown: true,
  htmlImageMaxMB: 2,
  urlSchemeEnabled: true,
  docxStyle: "sarabun-th",
  docxFontLatin: "",
  docxFontComplex: "",
  docxFontEastAsian: "",
  pdfStyle: "live",
  pdfFontLatin: "",
  pdfFontThai: "",
  pdfFontMono: "",
  tabLayout: "single",
  tabMaxRows: 3,
  autoBackupEnabled: false,
  autoBackupFolder: "",
  autoBackupKeep: 14,
  autoBackupEncrypt: false,
});

/**
 * Nearest whole number (halves up), the fallback when not finite, then
 * clamped into the range. Settings forms apply it to what the user types.
 */
export function clampWhole(value: number, fallback: number, range: { min: number; max: number }): number {
  const whole = Math.round(value);
  if (!Number.isFinite(whole)) return fallback;
  return Math.min(range.max, Math.max(range.min, whole));
}

function oneOf<T extends string>(value: string, allowed: readonly T[], fallback: T): T {
  return (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

/** Field -> settings key, in the order the record is written. */
export const CAPTURE_SETTING_KEYS: Readonly<Record<keyof CaptureSettings, string>> = Object.freeze({
  enabled: "capture.enabled",
  hotkeyNew: "capture.hotkeyNew",
  hotkeyAppend: "capture.hotkeyAppend",
  separator: "capture.separator",
  format: "capture.format",
  focusNew: "capture.focusNew",
  focusAppend: "capture.focusAppend",
  pasteWebAsMarkdown: "capture.pasteWebAsMarkdown",
  htmlImageMaxMB: "capture.htmlImageMaxMB",
  urlSchemeEnabled: "capture.urlSchemeEnabled",
  docxStyle: "export.docxStyle",
  docxFontLatin: "export.docxFontLatin",
  docxFontComplex: "export.docxFontComplex",
  docxFontEastAsian: "export.docxFontEastAsian",
  pdfStyle: "export.pdfStyle",
  pdfFontLatin: "export.pdfFontLatin",
  pdfFontThai: "export.pdfFontThai",
  pdfFontMono: "export.pdfFontMono",
  tabLayout: "ui.tabLayout",
  tabMaxRows: "ui.tabMaxRows",
  autoBackupEnabled: "autobackup.enabled",
  autoBackupFolder: "autobackup.folder",
  autoBackupKeep: "autobackup.keep",
  autoBackupEncrypt: "autobackup.encrypt",
});

export function loadCaptureSettings(): CaptureSettings {
  const d = DEFAULT_CAPTURE_SETTINGS;
  const k = CAPTURE_SETTING_KEYS;
  const maxMB = getNumberSetting(k.htmlImageMaxMB, d.htmlImageMaxMB);
  const format = getSetting(k.format, d.format);
  return {
    enabled: getBoolSetting(k.enabled, d.enabled),
    hotkeyNew: getSetting(k.hotkeyNew, d.hotkeyNew),
    hotkeyAppend: getSetting(k.hotkeyAppend, d.hotkeyAppend),
    separator: oneOf(getSetting(k.separator, d.separator), ["blank", "rule", "newline"], d.separator),
    format: format === "txt" || format === "html" ? format : "md",
    focusNew: getBoolSetting(k.focusNew, d.focusNew),
    focusAppend: getBoolSetting(k.focusAppend, d.focusAppend),
    pasteWebAsMarkdown: getBoolSetting(k.pasteWebAsMarkdown, d.pasteWebAsMarkdown),
    htmlImageMaxMB: maxMB > 0 ? maxMB : d.htmlImageMaxMB,
    urlSchemeEnabled: getBoolSetting(k.urlSchemeEnabled, d.urlSchemeEnabled),
    docxStyle: oneOf(getSetting(k.docxStyle, d.docxStyle), DOCX_STYLES, d.docxStyle),
    docxFontLatin: getSetting(k.docxFontLatin, d.docxFontLatin),
    docxFontComplex: getSetting(k.docxFontComplex, d.docxFontComplex),
    docxFontEastAsian: getSetting(k.docxFontEastAsian, d.docxFontEastAsian),
    pdfStyle: oneOf(getSetting(k.pdfStyle, d.pdfStyle), PDF_STYLES, d.pdfStyle),
    pdfFontLatin: getSetting(k.pdfFontLatin, d.pdfFontLatin),
    pdfFontThai: getSetting(k.pdfFontThai, d.pdfFontThai),
    pdfFontMono: getSetting(k.pdfFontMono, d.pdfFontMono),
    tabLayout: getSetting(k.tabLayout, d.tabLayout) === "multi" ? "multi" : "single",
    tabMaxRows: clampWhole(getNumberSetting(k.tabMaxRows, d.tabMaxRows), d.tabMaxRows, TAB_MAX_ROWS_RANGE),
    autoBackupEnabled: getBoolSetting(k.autoBackupEnabled, d.autoBackupEnabled),
    autoBackupFolder: getSetting(k.autoBackupFolder, d.autoBackupFolder),
    autoBackupKeep: clampWhole(getNumberSetting(k.autoBackupKeep, d.autoBackupKeep), d.autoBackupKeep, AUTO_BACKUP_KEEP_RANGE),
    autoBackupEncrypt: getBoolSetting(k.autoBackupEncrypt, d.autoBackupEncrypt),
  };
}

/**
 * Writes the record. Given the record as it was, only the fields that differ
 * are written: a value another part of the page stored meanwhile (a restored
 * backup waiting for the next start) is not overwritten by a stale copy.
 */
export function saveCaptureSettings(s: CaptureSettings, previous?: CaptureSettings): void {
  for (const field of Object.keys(CAPTURE_SETTING_KEYS) as (keyof CaptureSettings)[]) {
    const key = CAPTURE_SETTING_KEYS[field];
    const value = s[field];
    if (previous && previous[field] === value) continue;
    if (typeof value === "boolean") setBoolSetting(key, value);
    else if (typeof value === "number") setNumberSetting(key, value);
    else setSetting(key, value);
  }
}

// ---- HTML preview: one zoom level shared by every HTML tab, and whether the preview follows edits ----

export const HTML_ZOOM_STEPS: readonly number[] = Object.freeze([0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3]);
const HTML_ZOOM_KEY = "htmlZoom";
const HTML_AUTO_UPDATE_KEY = "htmlAutoUpdate";

/** The stored zoom; anything that is not exactly one of the steps reads as 1. */
export function loadHtmlZoom(): number {
  const v = getNumberSetting(HTML_ZOOM_KEY, 1);
  return HTML_ZOOM_STEPS.includes(v) ? v : 1;
}

/** The zoom one step away (0 resets to 1), held to the first and last step, and stored. */
export function stepHtmlZoom(current: number, step: number): number {
  let next = 1;
  if (step !== 0) {
    const at = HTML_ZOOM_STEPS.indexOf(current);
    const from = at < 0 ? HTML_ZOOM_STEPS.indexOf(1) : at;
    next = HTML_ZOOM_STEPS[Math.min(HTML_ZOOM_STEPS.length - 1, Math.max(0, from + step))];
  }
  setNumberSetting(HTML_ZOOM_KEY, next);
  return next;
}

export function loadHtmlAutoUpdate(): boolean {
  return getBoolSetting(HTML_AUTO_UPDATE_KEY, true);
}

/** Flips the auto-update setting, stores it at once and gives the new value. */
export function toggleHtmlAutoUpdate(): boolean {
  const next = !loadHtmlAutoUpdate();
  setBoolSetting(HTML_AUTO_UPDATE_KEY, next);
  return next;
}
