// The one document the mobile layout shows, and how it saves itself: every
// edit restarts a short timer, and anything that leaves the text (back, read
// or edit, export, the window losing focus) writes a pending change first. A
// new Knowledge Base entry has no file until its first save creates it.
import { useCallback, useEffect, useRef, useState } from "react";
import { createKbEntryFromText, isBlankKbEntry } from "../kb";
import { writeMobileText } from "./files";
import { failureText } from "../common/errors";
import { useAutosave } from "../common/useAutosave";

export type MobileDocKind = "note" | "plan" | "kb";
export type MobileDoc = { kind: MobileDocKind; path: string | null; content: string; read: boolean };
export type SaveState = "idle" | "saving" | "saved";

export const SAVE_DELAY_MS = 600;

export interface MobileDocOptions {
  kbRoot: string | null;
  /** A file outside the Knowledge Base was written: the listing reloads. */
  onFileSaved(): void;
  /** The Knowledge Base changed: its list reloads. */
  onKbChanged(): void;
  setMessage(text: string): void;
}

export function useMobileDoc(o: MobileDocOptions) {
  const [doc, setDocState] = useState<MobileDoc | null>(null);
  const [saveState, setSaveState] = useState<SaveState>("idle");
  // Raised at each open, so the screen mounts its editor anew for another document.
  const [serial, setSerial] = useState(0);
  const docRef = useRef<MobileDoc | null>(null);
  const opts = useRef(o);
  opts.current = o;
  const creating = useRef(false);
  // The entry this editor created, held out of a sync's reach until the editor lets go of it.
  const lastCreated = useRef<string | null>(null);

  const setDoc = useCallback((next: MobileDoc | null) => {
    docRef.current = next;
    setDocState(next);
  }, []);

  const createEntry = useCallback(
    async (d: MobileDoc, evenBlank = false): Promise<string | null> => {
      const root = opts.current.kbRoot;
      if (!root || creating.current) return null;
      if (!evenBlank && isBlankKbEntry(d.content)) return null;
      creating.current = true;
      try {
        const text = d.content;
        const path = await createKbEntryFromText(root, text);
        lastCreated.current = path;
        const now = docRef.current;
        if (now && now.kind === "kb" && !now.path) setDoc({ ...now, path });
        opts.current.onKbChanged();
        const latest = docRef.current;
        if (latest && latest.path === path && latest.content !== text) {
          await writeMobileText(path, latest.content);
          opts.current.onKbChanged();
        }
        return path;
      } finally {
        creating.current = false;
      }
    },
    [setDoc],
  );

  const save = useCallback(async () => {
    const d = docRef.current;
    if (!d) return;
    try {
      if (d.kind === "kb" && !d.path) {
        if ((await createEntry(d)) === null) return;
      } else if (d.path) {
        await writeMobileText(d.path, d.content);
        if (d.kind === "kb") opts.current.onKbChanged();
        else opts.current.onFileSaved();
      }
      setSaveState("saved");
    } catch (e) {
      opts.current.setMessage(failureText("Save failed", e));
    }
  }, [createEntry]);

  const { flush, schedule } = useAutosave(save, SAVE_DELAY_MS);

  const edit = useCallback(
    (text: string) => {
      const d = docRef.current;
      if (!d || d.content === text) return;
      setDoc({ ...d, content: text });
      setSaveState("saving");
      schedule();
    },
    [schedule, setDoc],
  );

  const open = useCallback(
    async (next: MobileDoc) => {
      await flush();
      if (lastCreated.current && next.path !== lastCreated.current) lastCreated.current = null;
      setDoc(next);
      setSerial((n) => n + 1);
      setSaveState("idle");
    },
    [flush, setDoc],
  );

  const close = useCallback(async () => {
    await flush();
    setDoc(null);
    setSaveState("idle");
    lastCreated.current = null;
  }, [flush, setDoc]);

  const setRead = useCallback(
    async (read: boolean) => {
      await flush();
      const d = docRef.current;
      if (d) setDoc({ ...d, read });
    },
    [flush, setDoc],
  );

  /** After Save As: the editor now stands on the new file. */
  const moveTo = useCallback(
    (path: string) => {
      const d = docRef.current;
      if (d) setDoc({ ...d, path });
      lastCreated.current = null;
      setSaveState("saved");
    },
    [setDoc],
  );

  /** A path for attachments; a new entry is created for it (a line feed when it is still empty). */
  const ensurePath = useCallback(async (): Promise<string | null> => {
    const d = docRef.current;
    if (!d) return null;
    if (d.path) return d.path;
    if (d.kind !== "kb") return null;
    await flush();
    const now = docRef.current;
    if (!now || now.path) return now?.path ?? null;
    const path = await createEntry(now.content ? now : { ...now, content: "\n" }, true);
    if (path) setSaveState("saved");
    return path;
  }, [createEntry, flush]);

  // A pending change is written when the window loses focus or the page is hidden.
  useEffect(() => {
    const write = () => void flush();
    window.addEventListener("blur", write);
    document.addEventListener("visibilitychange", write);
    return () => {
      window.removeEventListener("blur", write);
      document.removeEventListener("visibilitychange", write);
    };
  }, [flush]);

  return { doc, docRef, serial, saveState, lastCreated, open, close, edit, flush, setRead, moveTo, ensurePath };
}
