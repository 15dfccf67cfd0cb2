// The Knowledge Base in the desktop window: which panel the sidebar shows, the
// one open entry with its 600 ms autosave, the refresh counter that reloads the
// list after every change, inbox captures and the Knowledge Base shortcut.
import { useCallback, useEffect, useRef, useState } from "react";
import { openDialog, registerGlobalShortcut } from "../host";
import { htmlToMarkdown } from "../common/htmlToMarkdown";
import {
  copyKbEntryImages,
  createKbEntry,
  createKbEntryFromText,
  listKbBackupZips,
  listKbEntries,
  loadKbSettings,
  readClipboardHtml,
  readClipboardText,
  restoreKbBackupZip,
  saveKbSettings,
  type KbNewFields,
  type KbSettings,
} from "./entries";
import { KbEntryDocument } from "./entryDocument";
import { isBlankKbEntry, newKbEntryText, parseKbEntry, pathIsWithin, titleFromBody } from "./entryFormat";
import { allTags as collectTags } from "./listModel";
import { deletePath, failureMessage, openDocumentByPath, saveDocument, statFile } from "../files";
import { confirmAsk } from "../ui/prompt";
import { samePath as sameNotePath } from "../common/paths";
import { useAutosave } from "../common/useAutosave";
import type { CaptureSettings } from "../common/settings";

export type OpenKbEntry = {
  /** Which opening this is: a new entry keeps it when its first save gives it a path. */
  id: number;
  path: string | null;
  /** The entry's text as its editor holds it: read through `doc.getText()` when needed, never copied per key. */
  doc: KbEntryDocument;
  savedContent: string;
  diskMtime: number | null;
  diskSize: number | null;
  reload: number;
};

export type SidebarPanel = "vault" | "kb";

/** An entry's text not yet in its file; a new entry left blank is nothing to keep. */
export function kbEntryUnsaved(e: Pick<OpenKbEntry, "path" | "doc" | "savedContent">): boolean {
  const text = e.doc.getText();
  if (text === e.savedContent) return false;
  return !(e.path === null && isBlankKbEntry(text));
}

function openedEntry(id: number, path: string | null, text: string, savedContent: string, disk: { mtime: number | null; size: number | null }, reload = 0): OpenKbEntry {
  return { id, path, doc: new KbEntryDocument(text), savedContent, diskMtime: disk.mtime, diskSize: disk.size, reload };
}

const SAVE_DELAY_MS = 600;
export const NEED_ROOT = "Choose a Knowledge Base folder first, in Settings";

const samePath = (a: string, b: string) => a.replace(/\\/g, "/").toLowerCase() === b.replace(/\\/g, "/").toLowerCase();

export function useKnowledgeBase(o: {
  setStatus(text: string): void;
  showSidebar(): void;
  captureSettings: () => CaptureSettings;
  pushRecent(path: string): void;
  /** The error dialog that offers the text to copy. */
  showError(message: string): void;
}) {
  const [settings, setSettingsState] = useState<KbSettings>(loadKbSettings);
  const [panel, setPanel] = useState<SidebarPanel>("vault");
  const [refresh, setRefresh] = useState(0);
  const [entry, setEntryState] = useState<OpenKbEntry | null>(null);
  const [tags, setTags] = useState<string[]>([]);
  const [cursorLine, setCursorLine] = useState<number | null>(null);
  const entryRef = useRef<OpenKbEntry | null>(null);
  const settingsRef = useRef(settings);
  settingsRef.current = settings;
  const openings = useRef(0);
  const opts = useRef(o);
  opts.current = o;

  const setEntry = useCallback((next: OpenKbEntry | null | ((e: OpenKbEntry | null) => OpenKbEntry | null)) => {
    entryRef.current = typeof next === "function" ? next(entryRef.current) : next;
    setEntryState(entryRef.current);
  }, []);
  const bump = useCallback(() => setRefresh((n) => n + 1), []);

  const updateSettings = useCallback((next: KbSettings) => {
    saveKbSettings(next, settingsRef.current);
    settingsRef.current = next;
    setSettingsState(next);
  }, []);

  const requireRoot = useCallback((): string | null => {
    const root = settingsRef.current.root;
    if (root) return root;
    setPanel("kb");
    opts.current.showSidebar();
    opts.current.setStatus(NEED_ROOT);
    return null;
  }, []);

  // Saving: a result lands only on the entry it was made for. Saves run one after another, and a save
  // that fails leaves the entry unsaved with its error shown until one succeeds: typing again or
  // Ctrl+S tries again, and leaving the entry asks first.
  const [saveError, setSaveErrorState] = useState<string | null>(null);
  const saveErrorRef = useRef<string | null>(null);
  const setSaveError = useCallback((message: string | null) => {
    saveErrorRef.current = message;
    setSaveErrorState(message);
  }, []);
  const chain = useRef<Promise<boolean>>(Promise.resolve(true));
  const { cancel: cancelPending, schedule, pending } = useAutosave(() => save().then(() => undefined), SAVE_DELAY_MS);
  const saveOnce = useCallback(async (): Promise<boolean> => {
    let e = entryRef.current;
    if (!e || !kbEntryUnsaved(e)) return true;
    const { setStatus } = opts.current;
    if (e.path === null) {
      const root = settingsRef.current.root;
      if (!root) return false;
      const { id } = e;
      const text = e.doc.getText();
      try {
        const path = await createKbEntryFromText(root, text);
        const st = await statFile(path).catch(() => null);
        setEntry((cur) =>
          cur && cur.id === id && cur.path === null ? { ...cur, path, savedContent: text, diskMtime: st?.mtime ?? null, diskSize: st?.size ?? null } : cur,
        );
        bump();
      } catch (err) {
        const message = failureMessage(err, "KB auto-save failed");
        setSaveError(message);
        setStatus(message);
        return false;
      }
      // What was typed while the file was being made goes in now, unless its own save is due.
      e = entryRef.current;
      if (e?.id !== id || !e.path) return true;
      if (!kbEntryUnsaved(e) || pending()) {
        setSaveError(null);
        return true;
      }
    }
    const path = e.path;
    const text = e.doc.getText();
    try {
      const saved = await saveDocument({ name: path, path, content: text, savedContent: e.savedContent, dirty: true });
      setEntry((cur) =>
        cur && cur.path === path
          ? { ...cur, savedContent: saved.savedContent, diskMtime: saved.diskMtime ?? null, diskSize: saved.diskSize ?? null }
          : cur,
      );
      if (entryRef.current?.path === path) setSaveError(null);
      bump();
      return true;
    } catch (err) {
      const message = failureMessage(err, "KB auto-save failed");
      if (entryRef.current?.path === path) setSaveError(message);
      setStatus(message);
      return false;
    }
  }, [bump, pending, setEntry, setSaveError]);
  const save = useCallback((): Promise<boolean> => {
    const next = chain.current.then(saveOnce, saveOnce);
    chain.current = next;
    return next;
  }, [saveOnce]);

  /**
   * Writes the open entry now if it holds unsaved text (a failed save included, not only a waiting one).
   * Resolves true when nothing is left unwritten.
   */
  const flush = useCallback(async (): Promise<boolean> => {
    cancelPending();
    const e = entryRef.current;
    if (!e || !kbEntryUnsaved(e)) return true;
    await save();
    const after = entryRef.current;
    return !after || !kbEntryUnsaved(after);
  }, [cancelPending, save]);

  /** Before the entry is replaced: true when its text is written, or the user chose to let it go. */
  const leaveEntry = useCallback(async (): Promise<boolean> => {
    if (await flush()) return true;
    const e = entryRef.current;
    if (!e) return true;
    const title = parseKbEntry(e.doc.getText(), "", new Date()).meta.title || "This entry";
    const go = await confirmAsk({
      title: `${title} could not be saved`,
      detail: `${saveErrorRef.current ?? "The last save failed."} Leave it and lose the unsaved text?`,
      confirmLabel: "Discard changes",
      danger: true,
    });
    if (go) setSaveError(null);
    return go;
  }, [flush, setSaveError]);

  // Each edit of the open entry only restarts the autosave timer: no render, no copy of the text.
  const entryDoc = entry?.doc ?? null;
  useEffect(() => entryDoc?.subscribe(schedule), [entryDoc, schedule]);

  const startNew = useCallback(async () => {
    if (!requireRoot()) return;
    if (!(await leaveEntry())) return;
    setEntry(openedEntry(++openings.current, null, newKbEntryText("personal"), "", { mtime: null, size: null }));
    setPanel("kb");
    setCursorLine(1);
    opts.current.setStatus("New KB entry");
  }, [leaveEntry, requireRoot, setEntry]);

  const openEntry = useCallback(
    async (path: string) => {
      const cur = entryRef.current;
      if (cur?.path && samePath(cur.path, path)) {
        setPanel("kb");
        return;
      }
      if (!(await leaveEntry())) return;
      try {
        const doc = await openDocumentByPath(path);
        setEntry(openedEntry(++openings.current, path, doc.content, doc.savedContent, { mtime: doc.diskMtime ?? null, size: doc.diskSize ?? null }));
        setPanel("kb");
        setCursorLine(1);
        opts.current.pushRecent(path);
      } catch (err) {
        opts.current.setStatus(failureMessage(err, "Could not open entry"));
      }
    },
    [leaveEntry, setEntry],
  );

  const deleteEntry = useCallback(
    async (path: string) => {
      try {
        await deletePath(path);
        if (entryRef.current?.path && sameNotePath(entryRef.current.path, path)) {
          cancelPending();
          setSaveError(null);
          setEntry(null);
        }
        bump();
        opts.current.setStatus("Moved the Knowledge Base entry to the trash");
      } catch (err) {
        opts.current.setStatus(failureMessage(err, "Could not delete entry"));
      }
    },
    [bump, cancelPending, setEntry, setSaveError],
  );

  const captureToKb = useCallback(
    async (f: KbNewFields) => {
      const { setStatus } = opts.current;
      const root = settingsRef.current.root;
      if (!root) return setStatus(NEED_ROOT);
      if ((f.content ?? "").trim() === "" && !f.title) return setStatus("The clipboard is empty, so nothing was added to the Knowledge Base");
      try {
        await createKbEntry(root, { ...f, status: "inbox" });
        bump();
        setStatus("Saved to the Knowledge Base inbox");
      } catch (err) {
        setStatus(failureMessage(err, "KB capture failed"));
      }
    },
    [bump],
  );

  const addNoteToKb = useCallback(
    async (text: string, fallbackTitle: string, notePath: string | null) => {
      const { setStatus } = opts.current;
      const root = settingsRef.current.root;
      if (!root) return setStatus("Set up a Knowledge Base folder first (Settings ▸ Plugins ▸ Knowledge Base).");
      try {
        const parsed = parseKbEntry(text, "", new Date());
        const title = parsed.meta.title || (parsed.body.trim() ? titleFromBody(parsed.body) : "") || fallbackTitle;
        const body = await copyKbEntryImages(parsed.body, notePath, root);
        const path = await createKbEntry(root, { title, type: "personal", content: body });
        bump();
        opts.current.showSidebar();
        await openEntry(path);
        setStatus(`Added to Knowledge Base: ${title}`);
      } catch (err) {
        setStatus(failureMessage(err, "Could not create KB entry"));
      }
    },
    [bump, openEntry],
  );

  const listOldBackups = useCallback(() => listKbBackupZips(opts.current.captureSettings().autoBackupFolder), []);

  /** Restores an older single-archive backup into a folder the user picks, then offers it as the Knowledge Base. */
  const restoreOldBackup = useCallback(
    async (name: string) => {
      const folder = opts.current.captureSettings().autoBackupFolder;
      if (!folder) return;
      const { setStatus } = opts.current;
      try {
        const picked = await openDialog({ directory: true, multiple: false, title: "Restore the Knowledge Base into…" });
        const target = Array.isArray(picked) ? picked[0] : picked;
        if (!target) return;
        const sep = folder.includes("\\") ? "\\" : "/";
        const count = await restoreKbBackupZip(`${folder.replace(/[/\\]+$/, "")}${sep}${name}`, target);
        setStatus(`Restored ${count} Knowledge Base files to ${target}`);
        const use = await confirmAsk({
          title: `Restored ${count} Knowledge Base files`,
          detail: `Use ${target} as your Knowledge Base from now on?`,
          confirmLabel: "Use it",
        });
        if (use) {
          updateSettings({ ...settingsRef.current, root: target });
          bump();
        }
      } catch (err) {
        setStatus("KB restore failed");
        opts.current.showError(failureMessage(err, "KB restore failed"));
      }
    },
    [bump, updateSettings],
  );

  const chooseFolder = useCallback(async () => {
    try {
      const picked = await openDialog({ directory: true, multiple: false });
      const folder = Array.isArray(picked) ? picked[0] : picked;
      if (!folder) return;
      updateSettings({ ...settingsRef.current, root: folder });
      bump();
    } catch (err) {
      opts.current.setStatus(failureMessage(err, "Could not choose folder"));
    }
  }, [bump, updateSettings]);

  // The tag list follows every change of the folder.
  useEffect(() => {
    let live = true;
    void listKbEntries(settings.root).then((list) => live && setTags(collectTags(list)));
    return () => {
      live = false;
    };
  }, [settings.root, refresh]);

  // A file changed by a sync or another program is read again when the entry has no unsaved edits.
  useEffect(() => {
    const e = entryRef.current;
    if (!e?.path || kbEntryUnsaved(e)) return;
    const path = e.path;
    void (async () => {
      const st = await statFile(path).catch(() => null);
      if (!st || (st.mtime === e.diskMtime && st.size === e.diskSize)) return;
      const doc = await openDocumentByPath(path).catch(() => null);
      if (!doc) return;
      setEntry((cur) =>
        cur && cur.path === path && cur.doc.getText() === cur.savedContent
          ? openedEntry(cur.id, path, doc.content, doc.savedContent, { mtime: st.mtime, size: st.size }, cur.reload + 1)
          : cur,
      );
    })();
  }, [refresh, setEntry]);

  // The shortcut that saves the clipboard as an inbox entry.
  useEffect(() => {
    if (!settings.hotkeyEnabled || !settings.root || !settings.hotkey) return;
    let release: (() => Promise<void>) | null = null;
    let live = true;
    registerGlobalShortcut(settings.hotkey, async () => {
      const [text, html] = await Promise.all([readClipboardText(), readClipboardHtml()]);
      let content = text;
      if (opts.current.captureSettings().pasteWebAsMarkdown && html.trim() !== "") content = htmlToMarkdown(html).trim() || text;
      await captureToKb({ content });
    }).then(
      (r) => {
        if (live) release = r;
        else void r();
      },
      () => undefined,
    );
    return () => {
      live = false;
      void release?.();
    };
  }, [settings.hotkey, settings.hotkeyEnabled, settings.root, captureToKb]);

  // Leaving the window saves pending edits.
  useEffect(() => {
    const onBlur = () => void flush();
    window.addEventListener("blur", onBlur);
    return () => window.removeEventListener("blur", onBlur);
  }, [flush]);

  return {
    settings,
    updateSettings,
    panel,
    setPanel,
    refresh,
    bump,
    entry,
    tags,
    cursorLine,
    flush,
    /** Save and Save As while the Knowledge Base shows: the entry is saved at once. */
    saveNow: async () => {
      cancelPending();
      await save();
    },
    /** Why the last save of the open entry failed; cleared by the next save that succeeds. */
    saveError,
    /** The open entry's title, for questions about it. */
    entryName: () => (entryRef.current ? parseKbEntry(entryRef.current.doc.getText(), "", new Date()).meta.title || "The Knowledge Base entry" : ""),
    /** Whether the open entry holds text not yet in its file. */
    unsaved: () => !!entryRef.current && kbEntryUnsaved(entryRef.current),
    startNew,
    openEntry,
    deleteEntry,
    captureToKb,
    addNoteToKb,
    chooseFolder,
    listOldBackups,
    restoreOldBackup,
    /** A note saved by the shell inside the Knowledge Base reloads the list. */
    noteSaved: (path: string | null) => {
      if (path && pathIsWithin(path, settingsRef.current.root)) bump();
    },
  };
}

export type KnowledgeBase = ReturnType<typeof useKnowledgeBase>;
