// Small React hooks over the shell's plain logic.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { READY, StatusMessage } from "./status";
import {
  applyAndStoreTheme,
  loadFontStack,
  loadTheme,
  nextFontStack,
  nextTheme,
  type FontStack,
  type ThemeId,
} from "./theme";
import { countWords } from "./wordCount";

export const WORD_COUNT_DELAY_MS = 300;

/** The status message with its return to "Ready" 3 s after each new text. */
export function useStatusMessage(): [string, (text: string) => void] {
  const [text, setText] = useState(READY);
  const holder = useRef<StatusMessage | null>(null);
  if (!holder.current) holder.current = new StatusMessage(setText);
  useEffect(() => () => holder.current?.dispose(), []);
  const set = useCallback((t: string) => holder.current!.set(t), []);
  return [text, set];
}

/**
 * The word count of the active tab: counted at once when the tab changes,
 * 300 ms after the last edit while it stays the same.
 */
export function useWordCount(tabId: string | null, text: string): number {
  const [state, setState] = useState<{ tabId: string | null; count: number }>(() => ({
    tabId,
    count: countWords(text),
  }));
  const textRef = useRef(text);
  textRef.current = text;
  // A tab switch counts the new tab's text once, right away; the effect
  // below keeps that count instead of counting the same text again.
  const switched = useRef<{ tabId: string | null; count: number } | null>(null);
  if (state.tabId !== tabId && switched.current?.tabId !== tabId) {
    switched.current = { tabId, count: countWords(text) };
  }

  useEffect(() => {
    if (state.tabId !== tabId) {
      const first = switched.current?.tabId === tabId ? switched.current : null;
      setState(first ?? { tabId, count: countWords(textRef.current) });
      return;
    }
    const timer = setTimeout(() => setState({ tabId, count: countWords(textRef.current) }), WORD_COUNT_DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tabId, text]);

  if (state.tabId === tabId) return state.count;
  return switched.current?.tabId === tabId ? switched.current.count : countWords(text);
}

export type ThemeState = {
  theme: ThemeId;
  fontStack: FontStack;
  setTheme: (t: ThemeId) => void;
  setFontStack: (f: FontStack) => void;
  cycleTheme: () => void;
  cycleFontStack: () => void;
};

/**
 * The current theme and font stack: read from storage at start, applied to
 * the root element and stored on every change.
 */
export function useThemeState(): ThemeState {
  const [theme, setTheme] = useState<ThemeId>(loadTheme);
  const [fontStack, setFontStack] = useState<FontStack>(loadFontStack);
  useLayoutEffect(() => {
    applyAndStoreTheme(theme, fontStack);
  }, [theme, fontStack]);
  const cycleTheme = useCallback(() => setTheme((t) => nextTheme(t)), []);
  const cycleFontStack = useCallback(() => setFontStack((f) => nextFontStack(f)), []);
  return { theme, fontStack, setTheme, setFontStack, cycleTheme, cycleFontStack };
}
