// The HTML view's zoom level and auto-update switch: one value each for all
// HTML tabs, kept in the settings store and shared by every mounted view.
import { useSyncExternalStore } from "react";
import { HTML_AUTO_UPDATE_SETTING, HTML_ZOOM_SETTING, stepZoom, validZoom } from "../viewers";
import { getBoolSetting, getNumberSetting, setBoolSetting, setNumberSetting } from "../common/settings";

type Prefs = { zoom: number; autoUpdate: boolean };

let prefs: Prefs | null = null;
const listeners = new Set<() => void>();

function current(): Prefs {
  if (!prefs) {
    prefs = { zoom: validZoom(getNumberSetting(HTML_ZOOM_SETTING, 1)), autoUpdate: getBoolSetting(HTML_AUTO_UPDATE_SETTING, true) };
    // Written once at start with the value read, so a stray stored value is mended.
    setNumberSetting(HTML_ZOOM_SETTING, prefs.zoom);
  }
  return prefs;
}

function set(next: Prefs): void {
  prefs = next;
  for (const l of listeners) l();
}

export function zoomHtml(dir: 1 | -1 | 0): void {
  const p = current();
  const zoom = stepZoom(p.zoom, dir);
  if (zoom === p.zoom) return;
  setNumberSetting(HTML_ZOOM_SETTING, zoom);
  set({ ...p, zoom });
}

export function toggleHtmlAutoUpdate(): void {
  const p = current();
  setBoolSetting(HTML_AUTO_UPDATE_SETTING, !p.autoUpdate);
  set({ ...p, autoUpdate: !p.autoUpdate });
}

export function resetHtmlPrefsForTests(): void {
  prefs = null;
}

export function useHtmlPrefs(): Prefs {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    current,
  );
}
