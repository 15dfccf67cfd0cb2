// The editor's own key table: the keys it leaves free, and the save and find
// keys it turns into page events for whoever hosts it.
import { defaultKeymap, historyKeymap, indentLess, indentMore, insertTab } from "@codemirror/commands";
import { foldKeymap } from "@codemirror/language";
import type { Command, KeyBinding } from "@codemirror/view";
import { listIndentCommand } from "./lists/listIndent";
import type { EditorKind } from "./types";

/** Alt+Up/Down would silently move or copy lines; notes keep them free. */
const DROPPED_DEFAULT_KEYS = new Set(["Alt-ArrowUp", "Alt-ArrowDown", "Shift-Alt-ArrowUp", "Shift-Alt-ArrowDown"]);

function pageEvent(name: string, detail?: unknown): Command {
  return (view) => {
    const win = view.dom.ownerDocument.defaultView ?? window;
    win.dispatchEvent(detail === undefined ? new CustomEvent(name) : new CustomEvent(name, { detail }));
    return true;
  };
}

const textTab: Command = (view) =>
  view.state.selection.ranges.some((r) => !r.empty) ? indentMore(view) : insertTab(view);

function markdownTab(direction: 1 | -1): Command {
  const list = listIndentCommand(direction);
  const fallback = direction > 0 ? indentMore : indentLess;
  return (view) => list(view) || fallback(view);
}

/**
 * The save and find keys become page events, so the shell decides what they do;
 * the window's own key handler normally takes Ctrl+S first, and these only fire
 * where it does not run (an editor outside the shell).
 */
export function editorKeymap(kind: EditorKind, zoomKeys: readonly KeyBinding[] = []): KeyBinding[] {
  return [
    { key: "Mod-s", run: pageEvent("zudoze-save", { shift: false }), preventDefault: true },
    { key: "Mod-Shift-s", run: pageEvent("zudoze-save", { shift: true }), preventDefault: true },
    { key: "Mod-f", run: pageEvent("zudoze-find"), preventDefault: true },
    ...zoomKeys,
    ...defaultKeymap.filter((b) => !b.key || !DROPPED_DEFAULT_KEYS.has(b.key)),
    ...historyKeymap,
    ...foldKeymap,
    kind === "text"
      ? { key: "Tab", run: textTab, shift: indentLess }
      : { key: "Tab", run: markdownTab(1), shift: markdownTab(-1) },
  ];
}
