// Whether the last start got its tabs on screen. A mark is set in page storage
// while the tabs' views are being opened and cleared once a frame with them is
// up; a mark found at start means the last start stopped on the way (a view
// that hung the page or took it down), and this start opens the tabs as plain
// text instead, so the notes' text stays within reach.
import { readRaw, removeRaw, writeRaw } from "../common/settings";

const OPENING_KEY = "zudoze.tabsOpening";

let lastStartFailed: boolean | null = null;

/** Read once per page: whether the previous start stopped while opening tabs. */
export function previousStartFailed(): boolean {
  lastStartFailed ??= readRaw(OPENING_KEY) !== null;
  return lastStartFailed;
}

/**
 * Marks views as being opened until two frames have been drawn; returns a
 * cancel. A page that unloads on its own (a reload, the window closed) did not
 * stop on the way, so its mark goes with it: only a hang or a crash leaves one.
 */
export function guardOpening(win: Window = window): () => void {
  previousStartFailed();
  writeRaw(OPENING_KEY, String(Date.now()));
  const clear = () => removeRaw(OPENING_KEY);
  win.addEventListener("pagehide", clear);
  let second = 0;
  const first = win.requestAnimationFrame(() => {
    second = win.requestAnimationFrame(clear);
  });
  return () => {
    win.cancelAnimationFrame(first);
    win.cancelAnimationFrame(second);
    win.removeEventListener("pagehide", clear);
    clear();
  };
}
