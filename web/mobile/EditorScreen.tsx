// The editor screen: a top bar (back, title, save state, read or edit, the
// outline and the actions menu) over the open document, shown by its kind.
import { useRef, useState, type ReactNode, type RefObject } from "react";
import {
  IconBook,
  IconBookmarkPlus,
  IconChevronLeft,
  IconDeviceFloppy,
  IconDots,
  IconFileExport,
  IconListTree,
  IconPencil,
  IconPhoto,
  IconQrcode,
} from "@tabler/icons-react";
import {
  activeTableCell,
  applyTableCellFormat,
  insertCellLineBreak,
  replaceInTableCell,
  tableCellSelection,
  editorKindForPath,
  FormatToolbar,
  useActiveFormats,
  useTableCellFocus,
  MarkdownEditor,
  QrDialog,
  runFormatRequest,
  syntaxLanguageForPath,
  type MarkdownEditorHandle,
  type FormatRequest,
  type OutlineFeed,
} from "../editor";
import { clipboardWriteText } from "../host";
import { useDismiss } from "../ui/useDismiss";
import { fileNameOf } from "../common/paths";
import { KbEntryEditor, kbTypeOptions, parseKbEntry } from "../kb";
import { MobilePlanView } from "../plan";
import { addPicture, addQrCode, copyQrImage, insertToken } from "./editorActions";
import { TextFileBar } from "./TextFileBar";
import { mobileText, type MobileDoc, type SaveState } from "./useMobileDoc";

export interface EditorScreenProps {
  doc: MobileDoc;
  saveState: SaveState;
  allTags: readonly string[];
  onBack(): void;
  onSetRead(read: boolean): void;
  onNewKbEntry(): void;
  onSaveAs(): void;
  onExport(): void;
  setMessage(text: string): void;
  /** A path for attachments (creating a new entry when needed), or null. */
  ensurePath(): Promise<string | null>;
  editorRef: RefObject<MarkdownEditorHandle | null>;
  /** The outline toggle and its feed, when the document can have one. */
  outline: { open: boolean; toggle(): void; feed: OutlineFeed | null } | null;
  outlinePanel: ReactNode;
  outlineDocked: boolean;
  bodyRef(el: HTMLElement | null): void;
}

const ICON = { size: 20, stroke: 1.8, "aria-hidden": true } as const;
const SAVE_LABEL: Record<SaveState, string> = { idle: "", saving: "Saving…", saved: "Saved" };

export function EditorScreen(p: EditorScreenProps) {
  const { doc } = p;
  const [menu, setMenu] = useState(false);
  const moreRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  useDismiss(menu, [moreRef, menuRef], () => setMenu(false));
  const [qrOpen, setQrOpen] = useState(false);
  const imageInput = useRef<HTMLInputElement>(null);
  const name = doc.path ? fileNameOf(doc.path) : "";
  const editorKind = editorKindForPath(doc.path ?? "entry.md");
  const [language, setLanguage] = useState(() => syntaxLanguageForPath(doc.path));
  const editor = () => p.editorRef.current;
  const insert = (text: string) => editor()?.insertText(text);
  const canAttach = doc.kind === "kb" || editorKind !== "text";
  const inCell = useTableCellFocus();
  const { active, report: onActiveFormats } = useActiveFormats(inCell);
  const pickImage = () => imageInput.current?.click();
  // Formats and tokens go to the table cell being edited, when there is one.
  const format = (f: FormatRequest) => {
    if (f === "image") return pickImage();
    const cell = activeTableCell();
    if (cell) applyTableCellFormat(cell, f);
    else runFormatRequest(editor(), f);
  };
  const insertAtCaret = (t: string) => {
    const cell = activeTableCell();
    if (cell) {
      const sel = tableCellSelection(cell) ?? { a: cell.textContent?.length ?? 0, b: cell.textContent?.length ?? 0 };
      replaceInTableCell(cell, sel.a, sel.b, t);
      return true;
    }
    const e = editor();
    if (!e) return false;
    e.insertText(t);
    return true;
  };
  const onImage = async (file: File | undefined) => {
    if (!file) return;
    p.setMessage("Adding image…");
    p.setMessage(await addPicture(file, await p.ensurePath(), insert));
  };
  const onToken = (token: string) =>
    void insertToken(token, {
      insert: insertAtCaret,
      copy: (t) => clipboardWriteText(t),
    }).then(p.setMessage);

  const menuItem = (label: string, icon: ReactNode, act: () => void) => (
    <button type="button" role="menuitem" onClick={() => { setMenu(false); act(); }}>
      {icon}
      <span>{label}</span>
    </button>
  );

  const toolbar = (
    <FormatToolbar
      onFormat={format}
      onUndo={() => editor()?.undo()}
      onRedo={() => editor()?.redo()}
      onInsertImage={canAttach ? pickImage : undefined}
      onInsertToken={onToken}
      onInsertQr={() => setQrOpen(true)}
      active={active}
      inTableCell={inCell}
      onCellLineBreak={() => insertCellLineBreak()}
    />
  );

  let body: ReactNode;
  if (doc.kind === "plan") {
    body = <MobilePlanView document={doc.note} documentPath={doc.path} />;
  } else if (doc.read) {
    body = <Reader doc={doc} editorKind={editorKind} editorRef={p.editorRef} outline={p.outline?.feed ?? null} />;
  } else if (doc.entry) {
    body = (
      <KbEntryEditor
        entry={doc.entry}
        documentPath={doc.path}
        allTags={p.allTags}
        types={kbTypeOptions}
        registerEditor={p.editorRef}
        onStatus={p.setMessage}
        toolbarLeading={
          <>
            <button type="button" className="tb-btn" aria-label="Insert image" title="Insert image" onMouseDown={(e) => e.preventDefault()} onClick={pickImage}>
              <IconPhoto size={18} stroke={1.8} aria-hidden="true" />
            </button>
            <button type="button" className="tb-btn" aria-label="QR code" title="QR code" onMouseDown={(e) => e.preventDefault()} onClick={() => setQrOpen(true)}>
              <IconQrcode size={18} stroke={1.8} aria-hidden="true" />
            </button>
          </>
        }
      />
    );
  } else if (editorKind === "text") {
    body = (
      <>
        <TextFileBar
          name={name}
          language={language}
          onLanguage={setLanguage}
          text={() => doc.note.getText()}
          replace={(t) => editor()?.replaceDocument(t)}
          onToken={onToken}
          setMessage={p.setMessage}
        />
        <MarkdownEditor ref={p.editorRef} document={doc.note} documentPath={doc.path} mode="live" kind="text" language={language} />
      </>
    );
  } else {
    body = (
      <>
        {toolbar}
        <MarkdownEditor ref={p.editorRef} document={doc.note} documentPath={doc.path} mode="live" kind="markdown" outline={p.outline?.feed ?? null} onActiveFormats={onActiveFormats} />
      </>
    );
  }

  return (
    <section className="mobile-screen mobile-editor-screen" aria-label="Editor">
      <header className="mobile-topbar">
        <button type="button" className="mobile-icon-btn" aria-label="Back" title="Back" onClick={p.onBack}>
          <IconChevronLeft {...ICON} />
        </button>
        <h1 className="mobile-title-text" title={doc.path ? name : "New entry"}>
          {doc.kind === "kb" ? "Knowledge Base" : name}
        </h1>
        <span className="mobile-save-state" aria-live="polite">
          {SAVE_LABEL[p.saveState]}
        </span>
        {doc.kind !== "plan" && (
          <button
            type="button"
            className="mobile-icon-btn"
            aria-label={doc.read ? "Edit" : "Read"}
            title={doc.read ? "Edit" : "Read"}
            onClick={() => p.onSetRead(!doc.read)}
          >
            {doc.read ? <IconPencil {...ICON} /> : <IconBook {...ICON} />}
          </button>
        )}
        {p.outline && (
          <button type="button" className="mobile-icon-btn" aria-label="Outline" title="Outline" aria-pressed={p.outline.open} onClick={p.outline.toggle}>
            <IconListTree {...ICON} />
          </button>
        )}
        <button ref={moreRef} type="button" className="mobile-icon-btn" aria-label="More actions" title="More actions" aria-haspopup="menu" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
          <IconDots {...ICON} />
        </button>
      </header>
      {menu && (
        <div ref={menuRef} className="mobile-menu mobile-actions-menu" role="menu">
          {p.outline && menuItem("Outline (headings) ", <IconListTree {...ICON} />, p.outline.toggle)}
          {doc.kind === "note" && menuItem("New KB entry ", <IconBookmarkPlus {...ICON} />, p.onNewKbEntry)}
          {doc.kind !== "kb" && menuItem("Save As… ", <IconDeviceFloppy {...ICON} />, p.onSaveAs)}
          {doc.kind !== "plan" && menuItem("Export… ", <IconFileExport {...ICON} />, p.onExport)}
        </div>
      )}
      <div className={p.outlineDocked ? "mobile-editor-body mobile-outline-docked" : "mobile-editor-body"} ref={p.bodyRef}>
        {body}
        {p.outlinePanel}
      </div>
      <input
        ref={imageInput}
        type="file"
        accept="image/*"
        hidden
        onChange={(e) => {
          void onImage(e.target.files?.[0]);
          e.target.value = "";
        }}
      />
      {qrOpen && (
        <QrDialog
          onInsert={(content) =>
            void p.ensurePath().then((path) =>
              addQrCode(content, path, insert).then((r) => {
                if (r.done) setQrOpen(false);
                p.setMessage(r.message);
              }),
            )
          }
          onCopy={(content) =>
            void copyQrImage(content).then((r) => {
              if (r.done) setQrOpen(false);
              p.setMessage(r.message);
            })
          }
          onCancel={() => setQrOpen(false)}
        />
      )}
    </section>
  );
}

function Reader(p: {
  doc: MobileDoc;
  editorKind: "markdown" | "text";
  editorRef: RefObject<MarkdownEditorHandle | null>;
  outline: OutlineFeed | null;
}) {
  const { doc } = p;
  if (doc.entry) {
    const { meta } = parseKbEntry(doc.entry.getText(), "", new Date());
    return (
      <div className="mobile-reader">
        <h1 className="mobile-reader-title">{meta.title || "Untitled"}</h1>
        {meta.tags.length > 0 && (
          <div className="kb-entry-tags">
            {meta.tags.map((t) => (
              <span key={t} className="kb-tag-chip">
                {t}
              </span>
            ))}
          </div>
        )}
        <MarkdownEditor ref={p.editorRef} document={doc.entry.body} documentPath={doc.path} mode="reading" kind="markdown" outline={p.outline} />
      </div>
    );
  }
  if (p.editorKind === "text") {
    return <pre className="mobile-reader-text">{mobileText(doc) || "(empty)"}</pre>;
  }
  return <MarkdownEditor ref={p.editorRef} document={doc.note} documentPath={doc.path} mode="reading" kind="markdown" outline={p.outline} />;
}

/** Whether a table cell of the editor has the focus (the toolbar then offers the cell's line break). */
