// The fonts installed on this computer, asked once per page.
import { cmd, isDesktopRuntime } from "../host";

let fonts: Promise<string[]> | null = null;

export function systemFontList(): Promise<string[]> {
  if (!fonts) {
    fonts = isDesktopRuntime()
      ? cmd.listSystemFonts().then((list) => (Array.isArray(list) ? list : []), () => [])
      : Promise.resolve([]);
  }
  return fonts;
}

export function isFontInstalled(name: string, list: readonly string[]): boolean {
  const want = name.trim().toLowerCase();
  if (!want || list.length === 0) return true;
  return list.some((f) => f.toLowerCase() === want);
}
