/**
 * The one holder of an open note's text. While an editor shows the note, the
 * text is that editor's CodeMirror state and a keystroke only records the new
 * state: no copy of the text is made until someone asks for it. Text written
 * from outside (a reload from disk, an appended capture) goes in as an explicit
 * transaction, so the editor never has to guess which of two copies is newer.
 */
import { Text, type EditorState } from "@codemirror/state";
import { textContains } from "./textTree";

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
  private plainTree: Text | null = null;
  private view: DocumentView | null = null;
  private listeners = new Set<Listener>();
  /**
   * Texts known to equal a version of the document: the one it was opened or
   * last given with, the last one copied out (which a save writes) and the last
   * saved one found equal. A saved text found here is compared with the
   * document through the versions' shared structure, not character by character.
   */
  private known: ({ text: string; doc: Text } | undefined)[] = [];
  /** The text being put into the editor from outside, until the editor reports it. */
  private incoming: string | null = null;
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
      this.remember(1, this.cachedText, state.doc);
    }
    return this.cachedText;
  }

  /** The current text as CodeMirror's tree of lines: what can follow the changes without copying the text. */
  tree(): Text {
    if (this.state) return this.state.doc;
    this.plainTree ??= Text.of(this.plain.split(/\r\n?|\n/));
    return this.plainTree;
  }

  /**
   * Whether the text equals `saved`, without copying it: a text of another
   * length differs, and one of the same length is compared with a version of
   * the document known to equal it (the versions share all but the changed
   * lines). Only a saved text met for the first time is compared in full.
   */
  isSaved(saved: string): boolean {
    const state = this.state;
    if (!state) return this.plain === saved;
    const doc = state.doc;
    if (doc.length !== saved.length) return false;
    for (const k of this.known) if (k && k.text.length === saved.length && k.text === saved) return doc.eq(k.doc);
    const equal = sameText(doc, saved);
    if (equal) this.remember(2, saved, doc);
    return equal;
  }

  /** Whether the text holds `needle` (which has no line break); after an edit only the changed lines are searched. */
  contains(needle: string): boolean {
    return textContains(this.tree(), needle);
  }

  /** Slot 0: the text opened or given from outside; 1: the last copied out; 2: the last saved one found equal. */
  private remember(slot: 0 | 1 | 2, text: string, doc: Text): void {
    this.known[slot] = { text, doc };
  }

  /** The editor state while an editor holds the note (for one that is built again for it). */
  editorState(): EditorState | null {
    return this.state;
  }

  /** Called by the editor showing the note, on each change of its text: cheap, nothing is copied. */
  noteEdited(state: EditorState): void {
    this.state = state;
    // Outside text is rare (a reload, a capture): checked in full, since the editor's filters could have changed it.
    if (this.incoming !== null && sameText(state.doc, this.incoming)) this.remember(0, this.incoming, state.doc);
    this.incoming = null;
    this.version++;
    for (const l of [...this.listeners]) l();
  }

  /** An editor shows the note from now on; its state is taken as the text. */
  attach(view: DocumentView, state: EditorState): (last?: EditorState) => void {
    this.view = view;
    // An editor built from the text held here starts from a version known to equal it.
    if (!this.state && (state.doc === this.plainTree || sameText(state.doc, this.plain))) this.remember(0, this.plain, state.doc);
    this.state = state;
    // `last`: the editor's state as it is taken down, caret and all (moves of
    // the caret alone are not reported as edits).
    return (last) => {
      if (this.view !== view) return;
      if (last && this.state && last.doc === this.state.doc) this.state = last;
      // The text outlives the editor: a view built again (a layout change) starts from it.
      this.plain = this.getText();
      this.plainTree = this.state?.doc ?? null;
      this.view = null;
    };
  }

  /** Puts text from outside in: into the editor as one transaction when one shows the note. */
  replace(text: string): void {
    if (text === this.getText()) return;
    if (this.view) {
      this.incoming = text;
      this.view.replace(text);
      this.incoming = null;
      return;
    }
    this.state = null;
    this.plain = text;
    this.plainTree = null;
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

/** Whether the tree's text is `text`, compared a line at a time (no copy of the whole). */
function sameText(doc: Text, text: string): boolean {
  if (doc.length !== text.length) return false;
  let pos = 0;
  for (const it = doc.iter(); !it.next().done; ) {
    const part = it.lineBreak ? "\n" : it.value;
    if (!text.startsWith(part, pos)) return false;
    pos += part.length;
  }
  return pos === text.length;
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
