// The editor area while the Knowledge Base shows: its open entry, or a word
// on how to open one. A new opening or a reload from disk mounts the editor anew.
import type { Ref } from "react";
import type { MarkdownEditorHandle, PasteHandler } from "../editor";
import { kbTypeOptions } from "./entryFormat";
import { KbEntryEditor } from "./KbEntryEditor";
import type { KnowledgeBase } from "./useKnowledgeBase";

export function KbEntryArea({
  kb,
  onStatus,
  onPaste,
  registerEditor,
}: {
  kb: KnowledgeBase;
  onStatus(text: string): void;
  onPaste: PasteHandler;
  registerEditor: Ref<MarkdownEditorHandle>;
}) {
  return (
    <main className="editor-panel kb-editor-panel">
      {kb.entry && kb.saveError && (
        <div className="save-error-banner" role="alert">
          Not saved: {kb.saveError}. Your text is kept here; it is tried again when you type or press Ctrl+S.
        </div>
      )}
      {kb.entry ? (
        <KbEntryEditor
          key={`${kb.entry.id}:${kb.entry.reload}`}
          entry={kb.entry.doc}
          documentPath={kb.entry.path}
          allTags={kb.tags}
          types={kbTypeOptions}
          cursorLine={kb.cursorLine}
          onStatus={onStatus}
          onPaste={onPaste}
          registerEditor={registerEditor}
        />
      ) : kb.settings.root ? (
        <div className="editor-empty">
          Select an entry on the left, or press <b>New</b> to create one.
        </div>
      ) : (
        // Without a folder the panel offers "Choose folder…" and no New button yet.
        <div className="editor-empty">Choose a folder to store your Knowledge Base.</div>
      )}
    </main>
  );
}
