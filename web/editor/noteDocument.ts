/**
 * The one holder of an open note's text. While an editor shows the note, the
 * text is that editor's CodeMirror state and a keystroke only records the new
 * state: no copy of the text is made until someone asks for it. Text written
 * from outside (a reload from disk, an appended capture) goes in as an explicit
 * transaction, so the editor never has to guess which of two copies is newer.
 */
import type { EditorState, Text } from "@codemirror/state";

/** What an editor showing the document lends it: a way to put outside text into the view. */
export interface DocumentView {
  replace(text: string): void;
}

type Listener = () => void;

export class NoteDocument {
  private state: EditorState | null = null;
  private plain: string;
  private cachedDoc: Text | null = null;
  private cachedText = "";
  private view: DocumentView | null = null;
  private listeners = new Set<Listener>();
  /** Goes up by one on every change of the text. */
  version = 0;

  constructor(text: string) {
    this.plain = text;
  }

  /** The current text; made once per change, however often it is asked for. */
  getText(): string {
    const state = this.state;
    if (!state) return this.plain;
    if (this.cachedDoc !== state.doc) {
      this.cachedDoc = state.doc;
      this.cachedText = state.doc.toString();
    }
    return this.cachedText;
  }

  /** The editor state while an editor holds the note (for one that is built again for it). */
  editorState(): EditorState | null {
    return this.state;
  }

  /** Called by the editor showing the note, on each change of its text: cheap, nothing is copied. */
  noteEdited(state: EditorState): void {
    this.state = state;
    this.version++;
    for (const l of [...this.listeners]) l();
  }

  /** An editor shows the note from now on; its state is taken as the text. */
  attach(view: DocumentView, state: EditorState): (last?: EditorState) => void {
    this.view = view;
    this.state = state;
    // `last`: the editor's state as it is taken down, caret and all (moves of
    // the caret alone are not reported as edits).
    return (last) => {
      if (this.view !== view) return;
      if (last && this.state && last.doc === this.state.doc) this.state = last;
      // The text outlives the editor: a view built again (a layout change) starts from it.
      this.plain = this.getText();
      this.view = null;
    };
  }

  /** Puts text from outside in: into the editor as one transaction when one shows the note. */
  replace(text: string): void {
    if (text === this.getText()) return;
    if (this.view) {
      this.view.replace(text);
      return;
    }
    this.state = null;
    this.plain = text;
    this.version++;
    for (const l of [...this.listeners]) l();
  }

  subscribe(listener: Listener): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }
}

/** The open notes' documents by key (a tab's id, a Knowledge Base opening). */
export class DocumentRegistry {
  private docs = new Map<string, NoteDocument>();

  /** The key's document, made with `initial` text the first time. */
  open(key: string, initial: string): NoteDocument {
    let doc = this.docs.get(key);
    if (!doc) {
      doc = new NoteDocument(initial);
      this.docs.set(key, doc);
    }
    return doc;
  }

  get(key: string): NoteDocument | undefined {
    return this.docs.get(key);
  }

  close(key: string): void {
    this.docs.delete(key);
  }

  keys(): string[] {
    return [...this.docs.keys()];
  }
}
