// Small React hooks over the shell's plain logic.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { isDesktopRuntime, setWindowTitle } from "../host";
import { READY, StatusMessage } from "./status";
import type { Tab } from "./tabs";
import {
  applyAndStoreTheme,
  loadFontStack,
  loadTheme,
  nextFontStack,
  nextTheme,
  type FontStack,
  type ThemeId,
} from "./theme";
import type { Text } from "@codemirror/state";
import { countWords, countWordsInSlices, countWordsInTree } from "./wordCount";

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
 * 300 ms after the last edit while it stays the same (a long note in slices).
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
    // A long note is counted in slices, so the count never holds up typing that resumes meanwhile.
    let stop: (() => void) | null = null;
    const timer = setTimeout(() => {
      stop = countWordsInSlices(textRef.current, (count) => setState({ tabId, count }));
    }, WORD_COUNT_DELAY_MS);
    return () => {
      clearTimeout(timer);
      stop?.();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tabId, text]);

  if (state.tabId === tabId) return state.count;
  return switched.current?.tabId === tabId ? switched.current.count : countWords(text);
}

/** A note's document as the word count reads it: its tree of lines, and word of each change. */
export interface CountedDocument {
  tree(): Text;
  subscribe(listener: () => void): () => void;
}

/**
 * The word count of a note's document: counted at once for another document,
 * 300 ms after the last edit while it stays the same. Only the lines the
 * edits changed are counted again, so a long note costs no more than a short one.
 */
export function useDocumentWordCount(doc: CountedDocument | null): number {
  const count = (d: CountedDocument | null) => (d ? countWordsInTree(d.tree()) : 0);
  const [seen, setSeen] = useState(() => ({ doc, count: count(doc) }));
  useEffect(() => {
    if (!doc) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const off = doc.subscribe(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        const n = count(doc);
        setSeen((s) => (s.doc === doc && s.count === n ? s : { doc, count: n }));
      }, WORD_COUNT_DELAY_MS);
    });
    return () => {
      off();
      if (timer !== null) clearTimeout(timer);
    };
  }, [doc]);
  if (seen.doc !== doc) {
    const now = { doc, count: count(doc) };
    setSeen(now);
    return now.count;
  }
  return seen.count;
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

/** Tells `onSaved` of every tab whose saved text changed since the last render (a save or a reload). */
export function useSaveWatch(tabs: readonly Tab[], onSaved: (path: string) => void): void {
  const savedRef = useRef(new Map<string, string>());
  useEffect(() => {
    for (const t of tabs) {
      if (!t.path) continue;
      const before = savedRef.current.get(t.id);
      if (before !== undefined && before !== t.savedContent) onSaved(t.path);
      savedRef.current.set(t.id, t.savedContent);
    }
  }, [tabs, onSaved]);
}

/** The window's title names the active note and its unsaved mark; set only when it changes. */
export function useWindowTitle(title: string): void {
  useEffect(() => {
    document.title = title;
    if (isDesktopRuntime()) setWindowTitle(title).catch(() => undefined);
  }, [title]);
}

/** Runs both when the window gains focus or the page shows again. */
export function useOnReturn(reloadTree: () => void, checkDisk: () => Promise<unknown>): void {
  useEffect(() => {
    const onFocus = () => {
      reloadTree();
      void checkDisk();
    };
    const onVisible = () => document.visibilityState === "visible" && onFocus();
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, [reloadTree, checkDisk]);
}

export function useRecentDialog() {
  const [open, set] = useState(false);
  return { open, set };
}
