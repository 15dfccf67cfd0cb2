// The one document the mobile layout shows, and how it saves itself: every
// edit restarts a short timer, and anything that leaves the text (back, read
// or edit, export, the window losing focus) writes a pending change first. A
// new Knowledge Base entry has no file until its first save creates it.
// The text is held by the document its editor owns; a keystroke only restarts
// the timer, and the text is made when a save asks for it.
import { useCallback, useEffect, useRef, useState } from "react";
import { NoteDocument } from "../editor";
import { createKbEntryFromText, isBlankKbEntry, KbEntryDocument } from "../kb";
import { writeMobileText } from "./files";
import { failureText } from "../common/errors";
import { useAutosave } from "../common/useAutosave";

export type MobileDocKind = "note" | "plan" | "kb";
/** What is opened: a file's text as read, or "" for a new one. */
export type MobileOpening = { kind: MobileDocKind; path: string | null; content: string; read: boolean };
export type MobileDoc = {
  kind: MobileDocKind;
  path: string | null;
  read: boolean;
  /** The text an editor shows: the whole file, or a Knowledge Base entry's body. */
  note: NoteDocument;
  /** A Knowledge Base entry's fields and body. */
  entry: KbEntryDocument | null;
};

/** The open document's whole text, made now. */
export function mobileText(d: MobileDoc): string {
  return d.entry ? d.entry.getText() : d.note.getText();
}

function documentFor(o: MobileOpening): MobileDoc {
  const entry = o.kind === "kb" ? new KbEntryDocument(o.content) : null;
  return { kind: o.kind, path: o.path, read: o.read, entry, note: entry ? entry.body : new NoteDocument(o.content) };
}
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
  const [saveState, setSaveStateNow] = useState<SaveState>("idle");
  const saveStateRef = useRef<SaveState>("idle");
  // Typing on while "Saving…" shows sets nothing, so a keystroke renders nothing.
  const setSaveState = useCallback((next: SaveState) => {
    if (saveStateRef.current === next) return;
    saveStateRef.current = next;
    setSaveStateNow(next);
  }, []);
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
    async (text: string, evenBlank = false): Promise<string | null> => {
      const root = opts.current.kbRoot;
      if (!root || creating.current) return null;
      if (!evenBlank && isBlankKbEntry(text)) return null;
      creating.current = true;
      try {
        const path = await createKbEntryFromText(root, text);
        lastCreated.current = path;
        const now = docRef.current;
        if (now && now.kind === "kb" && !now.path) setDoc({ ...now, path });
        opts.current.onKbChanged();
        const latest = docRef.current;
        const latestText = latest ? mobileText(latest) : text;
        if (latest && latest.path === path && latestText !== text) {
          await writeMobileText(path, latestText);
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
        if ((await createEntry(mobileText(d))) === null) return;
      } else if (d.path) {
        await writeMobileText(d.path, mobileText(d));
        if (d.kind === "kb") opts.current.onKbChanged();
        else opts.current.onFileSaved();
      }
      setSaveState("saved");
    } catch (e) {
      opts.current.setMessage(failureText("Save failed", e));
    }
  }, [createEntry, setSaveState]);

  const { flush, schedule } = useAutosave(save, SAVE_DELAY_MS);

  // An edit of the open document (its body or an entry's fields) restarts the timer.
  const edited = doc ? (doc.entry ?? doc.note) : null;
  useEffect(
    () =>
      edited?.subscribe(() => {
        setSaveState("saving");
        schedule();
      }),
    [edited, schedule, setSaveState],
  );

  const open = useCallback(
    async (next: MobileOpening) => {
      await flush();
      if (lastCreated.current && next.path !== lastCreated.current) lastCreated.current = null;
      setDoc(documentFor(next));
      setSerial((n) => n + 1);
      setSaveState("idle");
    },
    [flush, setDoc, setSaveState],
  );

  const close = useCallback(async () => {
    await flush();
    setDoc(null);
    setSaveState("idle");
    lastCreated.current = null;
  }, [flush, setDoc, setSaveState]);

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
    [setDoc, setSaveState],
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
    const path = await createEntry(mobileText(now) || "\n", true);
    if (path) setSaveState("saved");
    return path;
  }, [createEntry, flush, setSaveState]);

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

  return { doc, docRef, serial, saveState, lastCreated, open, close, flush, setRead, moveTo, ensurePath };
}
