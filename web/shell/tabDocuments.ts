// The open tabs' documents. The editor of a tab owns its text, and whatever
// needs the text asks for it here (`text`). The tab record keeps only facts
// taken from the document (unsaved, holds a plan), brought up to date a pause
// after typing stops, or at once by anything that acts on them (a save, a
// close); the document answers them from its changes, without copying the text. The
// first edit of a clean tab is passed on at once, so its unsaved mark shows with
// the first key; later keys render nothing. Each such pause is also told to the
// listeners (the session writer), so nothing of theirs runs on a keystroke.
import { DocumentRegistry, type NoteDocument } from "../editor";

export const TEXT_SYNC_DELAY_MS = 400;

export class TabDocuments {
  private registry = new DocumentRegistry();
  private timers = new Map<string, ReturnType<typeof setTimeout>>();
  private listeners = new Set<() => void>();

  constructor(
    /** Hands a changed document to its tab record, which takes its facts from it. */
    private readonly sink: (id: string, doc: NoteDocument) => void,
    /** Whether the tab's record shows no unsaved text. */
    private readonly isClean: (id: string) => boolean,
    /** The text a tab's record was opened with, for a tab no editor has held yet. */
    private readonly openedText: (id: string) => string | undefined = () => undefined,
    private readonly delayMs = TEXT_SYNC_DELAY_MS,
  ) {}

  /** The tab's document, made from the text its record was opened with the first time. */
  documentFor(id: string, initial: string): NoteDocument {
    const known = this.registry.get(id);
    if (known) return known;
    const doc = this.registry.open(id, initial);
    doc.subscribe(() => this.changed(id));
    return doc;
  }

  /** The tab's newest text: its document's, else the text its record was opened with ("" for no tab). */
  text(id: string): string {
    return this.registry.get(id)?.getText() ?? this.openedText(id) ?? "";
  }

  /** Text from outside the editor (a reload from disk, a capture, a view that edits the tab) goes into the document. */
  replace(id: string, text: string): void {
    this.registry.get(id)?.replace(text);
  }

  /** Called after each pause in the changes of any document (and after `syncAll`/`syncNow`). */
  onSettled(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  /** Whether some document (or the tab's, given `id`) was changed and the pause after it has not come yet. */
  editing(id?: string): boolean {
    return id === undefined ? this.timers.size > 0 : this.timers.has(id);
  }

  /** Every tab record takes its facts from its document's newest text now. */
  syncAll(): void {
    for (const id of [...this.timers.keys()]) this.syncNow(id);
  }

  syncNow(id: string): void {
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
    const doc = this.registry.get(id);
    if (!doc) return;
    this.sink(id, doc);
    for (const l of [...this.listeners]) l();
  }

  close(ids: readonly string[]): void {
    for (const id of ids) {
      const timer = this.timers.get(id);
      if (timer !== undefined) clearTimeout(timer);
      this.timers.delete(id);
      this.registry.close(id);
    }
  }

  private changed(id: string): void {
    if (this.isClean(id)) {
      this.syncNow(id);
      return;
    }
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.set(
      id,
      setTimeout(() => this.syncNow(id), this.delayMs),
    );
  }
}
