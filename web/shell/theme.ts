// Colour themes and font stacks: which one is current, how it is stored, and
// how it reaches the page (attributes on the root element that the theme
// stylesheet keys its variables on).
import { readRaw, writeRaw } from "../common/settings";

export type ThemeId = "clean" | "warm" | "nord" | "solarized";
export type FontStack = "system" | "inter" | "noto";

export const THEMES: readonly ThemeId[] = ["clean", "warm", "nord", "solarized"];
export const FONT_STACKS: readonly FontStack[] = ["system", "inter", "noto"];

export const THEME_KEY = "zudoze.theme";
export const FONT_STACK_KEY = "zudoze.fontStack";

/** Short names of the status bar's buttons. */
export const THEME_LABELS: Readonly<Record<ThemeId, string>> = {
  clean: "Clean",
  warm: "Warm",
  nord: "Nord",
  solarized: "Solar",
};

/** Names for the settings dialog. */
export const THEME_NAMES: Readonly<Record<ThemeId, string>> = {
  clean: "Clean",
  warm: "Warm",
  nord: "Nord",
  solarized: "Solarized",
};

export const FONT_STACK_LABELS: Readonly<Record<FontStack, string>> = {
  system: "System",
  inter: "Inter",
  noto: "Noto",
};

/** The status bar's theme dot. */
export const THEME_DOT_COLORS: Readonly<Record<ThemeId, string>> = {
  warm: "#28666e",
  clean: "#0969da",
  nord: "#5e81ac",
  solarized: "#cb4b16",
};

export function parseTheme(value: string | null | undefined): ThemeId {
  return (THEMES as readonly string[]).includes(value ?? "") ? (value as ThemeId) : "clean";
}

export function parseFontStack(value: string | null | undefined): FontStack {
  if (value === "serif") return "noto"; // the earlier name of the same stack
  return (FONT_STACKS as readonly string[]).includes(value ?? "") ? (value as FontStack) : "system";
}

export function loadTheme(): ThemeId {
  return parseTheme(readRaw(THEME_KEY));
}

export function loadFontStack(): FontStack {
  return parseFontStack(readRaw(FONT_STACK_KEY));
}

export function nextTheme(t: ThemeId): ThemeId {
  return THEMES[(THEMES.indexOf(t) + 1) % THEMES.length];
}

export function nextFontStack(f: FontStack): FontStack {
  return FONT_STACKS[(FONT_STACKS.indexOf(f) + 1) % FONT_STACKS.length];
}

type RootElement = Pick<HTMLElement, "setAttribute" | "removeAttribute">;

/** Sets the root attributes ("warm" is the stylesheet's base, so no attribute). */
export function applyTheme(theme: ThemeId, fontStack: FontStack, root?: RootElement): void {
  const el = root ?? (typeof document !== "undefined" ? document.documentElement : null);
  if (!el) return;
  if (theme === "warm") el.removeAttribute("data-theme");
  else el.setAttribute("data-theme", theme);
  el.setAttribute("data-font-stack", fontStack);
}

/** Applies and stores both; a storage failure is ignored. */
export function applyAndStoreTheme(theme: ThemeId, fontStack: FontStack, root?: RootElement): void {
  applyTheme(theme, fontStack, root);
  writeRaw(THEME_KEY, theme);
  writeRaw(FONT_STACK_KEY, fontStack);
}
