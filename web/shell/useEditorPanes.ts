// The editors of the open tabs: their handles, the line each tab's caret was
// on, and the display mode they share.
import { useCallback, useRef, useState } from "react";
import type { EditorMode, MarkdownEditorHandle } from "../editor";
import { requestFocus } from "../ui/focusOwner";
import { EDITOR_MODE_STATUS } from "./appState";
import { activeTab, type Tab } from "./tabs";
import type { TabsStore } from "./useTabsStore";

export type EditorPanes = {
  mode: EditorMode;
  setMode: (mode: EditorMode) => void;
  /**
   * The line a tab's caret is put on once its editor is built (a tab just
   * opened or first shown); an editor that exists keeps its own caret.
   */
  cursorTarget: { id: string; line: number } | null;
  handleRefFor: (id: string) => (h: MarkdownEditorHandle | null) => void;
  getActiveEditor: () => MarkdownEditorHandle | null;
  editorFor: (id: string) => MarkdownEditorHandle | null;
  rememberCursor: (id: string, line: number) => void;
  /** A tab just opened or created: caret at the top, Live mode. */
  started: (id: string) => void;
  /** A tab shown again, or its tab clicked: the editor takes the keys with its caret where it was. */
  shown: (id: string) => void;
  /** The session replaced the tabs. */
  reset: () => void;
  forget: (ids: readonly string[]) => void;
  /** Tabs whose editor exists: from the first time shown (once start-up settled) until closed. */
  mountedIds: (tabs: readonly Tab[], activeId: string | null, settled: boolean) => Set<string>;
};

export function useEditorPanes(store: TabsStore, setStatus: (text: string) => void): EditorPanes {
  const [mode, setModeState] = useState<EditorMode>("live");
  const [cursorTarget, setCursorTarget] = useState<{ id: string; line: number } | null>(null);
  const handles = useRef(new Map<string, MarkdownEditorHandle>());
  const cursorLines = useRef(new Map<string, number>());
  const mounted = useRef(new Set<string>());
  const handleRefs = useRef(new Map<string, (h: MarkdownEditorHandle | null) => void>());
  const storeRef = store.ref;

  // One stable ref callback per tab, so a render never detaches and re-attaches an editor's handle.
  const handleRefFor = useCallback((id: string) => {
    let fn = handleRefs.current.get(id);
    if (!fn) {
      fn = (h) => {
        if (h) handles.current.set(id, h);
        else {
          handles.current.delete(id);
          handleRefs.current.delete(id);
        }
      };
      handleRefs.current.set(id, fn);
    }
    return fn;
  }, []);

  const getActiveEditor = useCallback((): MarkdownEditorHandle | null => {
    const t = activeTab(storeRef.current);
    return t ? (handles.current.get(t.id) ?? null) : null;
  }, [storeRef]);

  // The editors keep their state across a switch; the active one takes the keys again.
  const setMode = useCallback(
    (next: EditorMode) => {
      setModeState((prev) => {
        if (prev === next) return prev;
        setStatus(EDITOR_MODE_STATUS[next]);
        requestFocus({ run: () => getActiveEditor()?.focus() });
        return next;
      });
    },
    [getActiveEditor, setStatus],
  );

  const rememberCursor = useCallback((id: string, line: number) => {
    cursorLines.current.set(id, line);
  }, []);

  const started = useCallback((id: string) => {
    cursorLines.current.set(id, 1);
    setCursorTarget({ id, line: 1 });
    setModeState("live");
  }, []);

  const shown = useCallback((id: string) => {
    const editor = handles.current.get(id);
    if (editor) {
      setCursorTarget(null);
      requestFocus({ run: () => editor.focus() });
    } else setCursorTarget({ id, line: cursorLines.current.get(id) ?? 1 });
  }, []);
  const reset = useCallback(() => setCursorTarget(null), []);

  const forget = useCallback((ids: readonly string[]) => {
    for (const id of ids) {
      cursorLines.current.delete(id);
      handles.current.delete(id);
    }
    setCursorTarget(null);
  }, []);

  const mountedIds = (tabs: readonly Tab[], activeId: string | null, settled: boolean) => {
    if (activeId && settled) mounted.current.add(activeId);
    for (const id of [...mounted.current]) if (!tabs.some((t) => t.id === id)) mounted.current.delete(id);
    return mounted.current;
  };

  const editorFor = useCallback((id: string) => handles.current.get(id) ?? null, []);

  return { mode, setMode, cursorTarget, handleRefFor, getActiveEditor, editorFor, rememberCursor, started, shown, reset, forget, mountedIds };
}
