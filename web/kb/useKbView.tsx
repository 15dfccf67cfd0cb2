// The Knowledge Base view inside the desktop window: while it shows, the
// sidebar holds the entry list and the editor area the open entry. This hook
// decides when it shows, answers the window's questions about it (which
// picture target, which text to count, what Save means) and builds its three
// parts; the window only places them.
import { useRef, useState, type ReactNode } from "react";
import { useSettledText, type MarkdownEditorHandle, type PasteHandler } from "../editor";
import { cmd } from "../host";
import { fileNameOf } from "../common/paths";
import { KbEntryArea } from "./KbEntryArea";
import { kbTypeOptions } from "./entryFormat";
import { KbEntryMenu, KbPanel } from "./KbPanel";
import type { SyncState } from "./sync/useSync";
import type { KnowledgeBase } from "./useKnowledgeBase";

export interface KbViewOptions {
  kb: KnowledgeBase;
  sync: Pick<SyncState, "syncAll" | "syncing">;
  /** The window's sidebar: the view shows only while it is open. */
  sidebar: { open: boolean; show(): void; toggle(): void; width: number; setWidth(width: number): void };
  setStatus(text: string): void;
  onPaste: PasteHandler;
  /** Opens an entry's file as an ordinary tab (the list's "Open in a tab"). */
  openInTab(path: string): void;
}

/** Where a picture dropped or pasted into the open entry goes. */
export type KbPictureTarget = { path: string | null; name: string; tabId: null; kbFolder: string | null; editor: MarkdownEditorHandle | null };

export function useKbView(o: KbViewOptions) {
  const { kb, sync, sidebar } = o;
  const editor = useRef<MarkdownEditorHandle | null>(null);
  const [menu, setMenu] = useState<{ x: number; y: number; path: string } | null>(null);
  const active = sidebar.open && kb.panel === "kb";
  const entry = active ? kb.entry : null;
  // The body is read a pause after typing stops: a keystroke renders nothing here.
  const body = useSettledText(entry?.doc.body ?? null);

  const pictureTarget = (): KbPictureTarget | null => {
    if (!active || !kb.entry) return null;
    const path = kb.entry.path;
    return { path, name: path ? fileNameOf(path) : "untitled.md", tabId: null, kbFolder: kb.settings.root || null, editor: editor.current };
  };

  const list: ReactNode = active && (
    <KbPanel
      root={kb.settings.root}
      width={sidebar.width}
      onWidthChange={sidebar.setWidth}
      refreshToken={kb.refresh}
      activePath={kb.entry?.path ?? null}
      types={kbTypeOptions}
      onChooseFolder={() => void kb.chooseFolder()}
      onNewEntry={() => void kb.startNew()}
      onOpenEntry={(path) => void kb.openEntry(path)}
      onContextMenu={(x, y, item) => setMenu({ x, y, path: item.path })}
      onResync={() => sync.syncAll(false)}
      syncing={sync.syncing}
    />
  );

  const entryMenu: ReactNode = menu && (
    <KbEntryMenu
      x={menu.x}
      y={menu.y}
      onOpen={() => {
        kb.setPanel("vault");
        o.openInTab(menu.path);
      }}
      onReveal={() => void cmd.revealInExplorer({ path: menu.path }).catch(() => undefined)}
      onDelete={() => void kb.deleteEntry(menu.path)}
      onClose={() => setMenu(null)}
    />
  );

  return {
    /** Whether the view shows in place of the tabs' sidebar and editor. */
    active,
    pictureTarget,
    /** The sidebar's button: closes the view back to the tabs, or the sidebar when the view is not showing. */
    toggleSidebar: () => (active ? kb.setPanel("vault") : sidebar.toggle()),
    /** The Knowledge Base button and key. */
    toggle: () => {
      if (kb.panel === "kb") sidebar.toggle();
      else {
        kb.setPanel("kb");
        sidebar.show();
      }
    },
    /** Leaves the view for a tab, keeping what was typed in the entry. */
    leave: () => {
      void kb.flush();
      kb.setPanel("vault");
    },
    /** Save and Save As while the view shows: the entry saves where it is. */
    save: () => void kb.saveNow(),
    /** While an entry is edited here, the status bar speaks of it, not of the tab behind: its key and body. */
    counted: entry ? { key: `kb:${entry.path ?? ""}`, text: body, path: entry.path } : null,
    list,
    entryArea: active ? <KbEntryArea kb={kb} onStatus={o.setStatus} onPaste={o.onPaste} registerEditor={editor} /> : null,
    entryMenu,
  };
}

export type KbView = ReturnType<typeof useKbView>;
