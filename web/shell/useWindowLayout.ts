// The window's own state: sidebar (open, width), focus mode, full screen and
// the tab layout, each kept in the settings store.
import { useCallback, useEffect, useRef, useState } from "react";
import { isFullscreen, setFullscreen } from "../host";
import {
  getBoolSetting,
  getNumberSetting,
  loadCaptureSettings,
  saveCaptureSettings,
  setBoolSetting,
  setNumberSetting,
  type CaptureSettings,
} from "../common/settings";
import { SIDEBAR_MAX_WIDTH, SIDEBAR_MIN_WIDTH } from "./Sidebar";

function clampWidth(w: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.round(w)));
}

export function useWindowLayout() {
  const [sidebarOpen, setSidebarOpen] = useState(() => getBoolSetting("sidebarOpen", true));
  const [sidebarWidth, setSidebarWidth] = useState(() => clampWidth(getNumberSetting("sidebarWidth", 240)));
  const [wordWrap, setWordWrap] = useState(() => getBoolSetting("wordWrap", true));
  const toggleWordWrap = useCallback(
    () =>
      setWordWrap((w) => {
        setBoolSetting("wordWrap", !w);
        return !w;
      }),
    [],
  );
  const [captureSettings, setCaptureSettings] = useState(loadCaptureSettings);
  const [focusMode, setFocusMode] = useState(false);
  const [fullscreen, setFullscreenState] = useState(false);

  useEffect(() => setBoolSetting("sidebarOpen", sidebarOpen), [sidebarOpen]);
  useEffect(() => setNumberSetting("sidebarWidth", sidebarWidth), [sidebarWidth]);
  // Written whole once at start; after that only what the user changed, so
  // settings a restored backup stored for the next start stand until then.
  const savedCapture = useRef<CaptureSettings | undefined>(undefined);
  useEffect(() => {
    saveCaptureSettings(captureSettings, savedCapture.current);
    savedCapture.current = captureSettings;
  }, [captureSettings]);

  const showSidebar = useCallback(() => setSidebarOpen(true), []);
  const toggleSidebar = useCallback(() => setSidebarOpen((o) => !o), []);
  const toggleFocusMode = useCallback(() => setFocusMode((f) => !f), []);
  const toggleFullscreen = useCallback(async () => {
    try {
      const now = await isFullscreen();
      await setFullscreen(!now);
      setFullscreenState(!now);
    } catch {
      /* the window keeps its state */
    }
  }, []);
  const toggleTabLayout = useCallback(
    () => setCaptureSettings((c) => ({ ...c, tabLayout: c.tabLayout === "multi" ? "single" : "multi" })),
    [],
  );

  return {
    sidebarOpen,
    showSidebar,
    toggleSidebar,
    sidebarWidth,
    setSidebarWidth,
    wordWrap,
    toggleWordWrap,
    captureSettings,
    setCaptureSettings,
    toggleTabLayout,
    focusMode,
    toggleFocusMode,
    fullscreen,
    toggleFullscreen,
  };
}
