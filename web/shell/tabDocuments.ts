// The open tabs' documents. The editor of a tab owns its text; the tab record
// keeps a copy for what renders from it (the word count, the plan view, the
// session), brought up to date a pause after typing stops, or at once by
// anything that needs the newest text (a save, a close, an export). The first
// edit of a clean tab is passed on at once, so its unsaved mark shows with the
// first key; later keys render nothing until the pause.
import { DocumentRegistry, type NoteDocument } from "../editor";

export const TEXT_SYNC_DELAY_MS = 400;

export class TabDocuments {
  private registry = new DocumentRegistry();
  private timers = new Map<string, ReturnType<typeof setTimeout>>();

  constructor(
    /** Hands a document's newest text to its tab record. */
    private readonly sink: (id: string, text: string) => void,
    /** Whether the tab's record shows no unsaved text. */
    private readonly isClean: (id: string) => boolean,
    private readonly delayMs = TEXT_SYNC_DELAY_MS,
  ) {}

  /** The tab's document, made from the record's text the first time. */
  documentFor(id: string, initial: string): NoteDocument {
    const known = this.registry.get(id);
    if (known) return known;
    const doc = this.registry.open(id, initial);
    doc.subscribe(() => this.changed(id));
    return doc;
  }

  /** The tab's newest text, or null when no editor has held it yet (the record's text is then current). */
  textOf(id: string): string | null {
    return this.registry.get(id)?.getText() ?? null;
  }

  /** Text from outside the editor (a reload from disk, a capture, a view that edits the tab) goes into the document. */
  replace(id: string, text: string): void {
    this.registry.get(id)?.replace(text);
  }

  /** Every tab record gets its document's newest text now. */
  syncAll(): void {
    for (const id of [...this.timers.keys()]) this.syncNow(id);
  }

  syncNow(id: string): void {
    const timer = this.timers.get(id);
    if (timer !== undefined) clearTimeout(timer);
    this.timers.delete(id);
    const doc = this.registry.get(id);
    if (doc) this.sink(id, doc.getText());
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
