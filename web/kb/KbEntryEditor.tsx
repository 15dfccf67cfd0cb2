// One Knowledge Base entry: front matter fields above, the body in the note
// editor below. Both edit the entry's document; nothing is reported per key
// (its owner listens to the document, and mounts the editor anew for another).
import { useImperativeHandle, useRef, useState, type ReactNode, type Ref } from "react";
import { clipboardWriteText } from "../host";
import {
  EMPTY_ACTIVE_FORMATS,
  FormatToolbar,
  formatInFocusedCell,
  insertGeneratedToken,
  insertInFocusedCell,
  MarkdownEditor,
  runFormatRequest,
  sameActiveFormats,
  type ActiveFormats,
  type MarkdownEditorHandle,
  type PasteHandler,
} from "../editor";
import type { KbEntryDocument } from "./entryDocument";
import type { KbEntryMeta } from "./entryFormat";
import { addTag } from "./listModel";

export type KbEntryEditorProps = {
  entry: KbEntryDocument;
  documentPath: string | null;
  allTags: readonly string[];
  types: readonly { value: string; label: string }[];
  cursorLine?: number | null;
  onPaste?: PasteHandler;
  registerEditor?: Ref<MarkdownEditorHandle>;
  /** Shown before the format toolbar's own buttons. */
  toolbarLeading?: ReactNode;
  onStatus?(text: string): void;
};

export function KbEntryEditor(p: KbEntryEditorProps) {
  const { entry } = p;
  const [meta, setMeta] = useState<KbEntryMeta>(() => entry.fields());
  const metaRef = useRef(meta);
  const [tagText, setTagText] = useState("");
  const tagField = useRef<HTMLInputElement>(null);
  const editor = useRef<MarkdownEditorHandle | null>(null);
  useImperativeHandle(p.registerEditor, () => editor.current as MarkdownEditorHandle, []);
  const [active, setActive] = useState<ActiveFormats>(EMPTY_ACTIVE_FORMATS);
  const status = (text: string) => p.onStatus?.(text);

  const setField = (patch: Partial<KbEntryMeta>) => {
    entry.setFields(patch);
    metaRef.current = entry.fields();
    setMeta(metaRef.current);
  };
  const takeTag = () => {
    if (tagText === "") return;
    const tags = addTag(metaRef.current.tags, tagText);
    setTagText("");
    if (tags.length !== metaRef.current.tags.length) setField({ tags });
  };
  const suggestions = p.allTags.filter((t) => !meta.tags.includes(t));
  const typeKnown = p.types.some((t) => t.value === meta.type);

  return (
    <div className="kb-view">
      <div className="kb-view-form">
        <input className="kb-field-title" placeholder="Title…" aria-label="Title" value={meta.title} onChange={(e) => setField({ title: e.target.value })} />
        <div className="kb-view-row">
          <select aria-label="Type" className="kb-field-type" value={typeKnown ? meta.type : ""} onChange={(e) => setField({ type: e.target.value })}>
            <option value="">Select a type</option>
            {p.types.map((t) => (
              <option key={t.value} value={t.value}>
                {t.label}
              </option>
            ))}
          </select>
          <div
            className="kb-tags"
            onMouseDown={(e) => {
              // The whole row beside the chips takes tags: a click there goes to the field, not to the body.
              if (e.target !== e.currentTarget) return;
              e.preventDefault();
              tagField.current?.focus();
            }}
          >
            {meta.tags.map((t) => (
              <span key={t} className="kb-tag-chip">
                {t}
                <button type="button" aria-label={`Remove ${t}`} onClick={() => setField({ tags: metaRef.current.tags.filter((x) => x !== t) })}>
                  ×
                </button>
              </span>
            ))}
            <input
              ref={tagField}
              className="kb-field-tag"
              aria-label="Add tag"
              list="kb-tag-suggestions"
              placeholder={meta.tags.length === 0 ? "Add tags…" : "Add tag…"}
              value={tagText}
              onChange={(e) => setTagText(e.target.value)}
              onBlur={takeTag}
              onKeyDown={(e) => {
                if (e.key === "Enter" || e.key === ",") {
                  e.preventDefault();
                  takeTag();
                } else if (e.key === "Backspace" && tagText === "" && metaRef.current.tags.length > 0) {
                  e.preventDefault();
                  setField({ tags: metaRef.current.tags.slice(0, -1) });
                }
              }}
            />
            <datalist id="kb-tag-suggestions">
              {suggestions.map((t) => (
                <option key={t} value={t} />
              ))}
            </datalist>
          </div>
        </div>
      </div>
      <FormatToolbar
        leading={p.toolbarLeading}
        onFormat={(f) => {
          if (formatInFocusedCell(f)) return;
          if (!runFormatRequest(editor.current, f)) status("Formatting commands are not available in this build yet");
        }}
        onUndo={() => editor.current?.undo()}
        onRedo={() => editor.current?.redo()}
        onInsertToken={(token) =>
          void insertGeneratedToken(token, {
            insert: (t) => {
              const inCell = insertInFocusedCell(t);
              if (inCell !== null) return inCell;
              if (!editor.current) return false;
              editor.current.insertText(t);
              return true;
            },
            copy: (t) => clipboardWriteText(t),
          }).then(status)
        }
        active={active}
      />
      <div className="kb-view-body">
        <MarkdownEditor
          ref={editor}
          onActiveFormats={(f) => setActive((prev) => (sameActiveFormats(prev, f) ? prev : f))}
          document={entry.body}
          mode="live"
          kind="markdown"
          documentPath={p.documentPath}
          cursorLine={p.cursorLine}
          onPaste={p.onPaste}
        />
      </div>
    </div>
  );
}
