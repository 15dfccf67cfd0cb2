// The rules behind the phone's settings section: the choices it offers, how
// stored values read back, and the texts that depend on numbers. No React.
import { readRaw, writeRaw } from "../../common/settings";
import { docxPresetFonts, type DocxFontSet } from "../../export";
import { DEFAULT_EDITOR_FONT_SIZE } from "../../editor";
import type { TrashItem } from "../files";

export const THEME_OPTIONS = [
  { value: "warm", label: "Warm" },
  { value: "clean", label: "Clean" },
  { value: "nord", label: "Nord" },
  { value: "solarized", label: "Solarized" },
] as const;

export const FONT_OPTIONS = [
  { value: "system", label: "System" },
  { value: "inter", label: "Inter" },
  { value: "noto", label: "Noto Serif" },
] as const;

export const AUTO_SYNC_CHOICES = [
  { value: 30, label: "30 seconds" },
  { value: 60, label: "60 seconds" },
  { value: 120, label: "2 minutes" },
  { value: 300, label: "5 minutes" },
] as const;

const THEME_KEY = "zudoze.theme";
const FONT_STACK_KEY = "zudoze.fontStack";

type Choice<T> = readonly { value: T; label: string }[];
const known = <T extends string>(options: Choice<T>, raw: string | null, fallback: T): T =>
  options.some((o) => o.value === raw) ? (raw as T) : fallback;

export type ThemeChoice = (typeof THEME_OPTIONS)[number]["value"];
export type FontChoice = (typeof FONT_OPTIONS)[number]["value"];

export const readTheme = (): ThemeChoice => known(THEME_OPTIONS, readRaw(THEME_KEY), "warm");
export const readFontStack = (): FontChoice => known(FONT_OPTIONS, readRaw(FONT_STACK_KEY), "system");

type Root = Pick<HTMLElement, "setAttribute" | "removeAttribute">;
const pageRoot = (): Root | null => (typeof document === "undefined" ? null : document.documentElement);

/** Stores the theme; "warm" is the stylesheet's base and so carries no attribute. */
export function chooseTheme(theme: ThemeChoice, root: Root | null = pageRoot()): void {
  writeRaw(THEME_KEY, theme);
  if (theme === "warm") root?.removeAttribute("data-theme");
  else root?.setAttribute("data-theme", theme);
}

export function chooseFontStack(font: FontChoice, root: Root | null = pageRoot()): void {
  writeRaw(FONT_STACK_KEY, font);
  root?.setAttribute("data-font-stack", font);
}

/** The editor text size against the default, as the control shows it. */
export function textSizePercent(size: number): string {
  return `${Math.round((size / DEFAULT_EDITOR_FONT_SIZE) * 100)}%`;
}

/** What the three Word font fields show when left empty: the preset's font, or that Word picks one. */
export function presetPlaceholders(preset: string): DocxFontSet {
  const fonts = docxPresetFonts(preset);
  const or = (name: string) => name || "Word's choice";
  return { latin: or(fonts.latin), complex: or(fonts.complex), eastAsian: or(fonts.eastAsian) };
}

/**
 * The interval choices. A stored interval the list does not offer (any whole
 * number of seconds from 15 to 3600 is valid) is shown as one more choice, so
 * the list tells the truth and leaves the value alone until the user picks.
 */
export function autoSyncChoices(stored: number): { value: number; label: string }[] {
  const list: { value: number; label: string }[] = [...AUTO_SYNC_CHOICES];
  if (!list.some((c) => c.value === stored)) {
    list.push({ value: stored, label: `${stored} seconds` });
    list.sort((a, b) => a.value - b.value);
  }
  return list;
}

export const trashSummary = (n: number): string => (n > 0 ? `${n} item(s)` : "Empty");

export function newestFirst(items: readonly TrashItem[]): TrashItem[] {
  return [...items].sort((a, b) => b.deletedMs - a.deletedMs);
}
