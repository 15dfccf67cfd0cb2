// One open Knowledge Base entry's text: the front matter's fields as the form
// sets them, and the body as a note document its editor owns. Typing in the
// body copies nothing and renders nothing; the whole entry text is made only
// when something asks for it (a save, a question about the entry). An entry
// nobody has edited reads back exactly as it was opened.
import { NoteDocument } from "../editor";
import { localTimestamp, parseKbEntry, serializeKbEntry, type KbEntryMeta } from "./entryFormat";

type Listener = () => void;

export class KbEntryDocument {
  readonly body: NoteDocument;
  private meta: KbEntryMeta;
  /** When the entry was last edited; null while it is as opened. */
  private editedAt: number | null = null;
  private listeners = new Set<Listener>();

  constructor(
    private readonly opened: string,
    now = new Date(),
    private readonly clock: () => number = Date.now,
  ) {
    const parsed = parseKbEntry(opened, "Untitled", now);
    this.meta = parsed.meta;
    this.body = new NoteDocument(parsed.body);
    this.body.subscribe(() => this.edited());
  }

  /** The front matter's fields as they are now. */
  fields(): KbEntryMeta {
    return this.meta;
  }

  /** A field of the form changed. */
  setFields(patch: Partial<KbEntryMeta>): void {
    this.meta = { ...this.meta, ...patch };
    this.edited();
  }

  /** Whether anything was edited since the entry was opened. */
  isEdited(): boolean {
    return this.editedAt !== null;
  }

  /** The whole entry text. Any edit makes an inbox entry curated and stamps its update time. */
  getText(): string {
    if (this.editedAt === null) return this.opened;
    const m = this.meta;
    const stamped = { ...m, status: m.status === "inbox" ? "curated" : m.status, updated: localTimestamp(new Date(this.editedAt)) };
    return serializeKbEntry(stamped, this.body.getText());
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  private edited(): void {
    this.editedAt = this.clock();
    for (const l of [...this.listeners]) l();
  }
}
