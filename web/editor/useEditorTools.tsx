// The tools around the active editor, as a window hosts them: the toolbar
// above it, the find box and the outline over or beside it, the insert-image
// and QR dialogs, and the actions behind their keys. The editor's components
// only report what was pressed; this hook carries the requests out. The host
// hands in the open document's few facts and a way to reach its editor, and
// lays out the parts this hook returns.
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { FindReplaceDialog, findSeed } from "./find";
import { formatStatus, FormatToolbar, runFormatRequest, type FormatRequest, type OutlineToggle } from "./format";
import { imageMarkdown, InsertImageDialog } from "./images";
import { loadOutlineSettings, OUTLINE_SHORTCUT_LABEL, outlineAvailability, OutlinePanel, saveOutlineSettings, useOutline, type OutlineFeed, type OutlineSettings, type PreviewOutlineFeed } from "./outline";
import { editorKindForPath, isHtmlPath, LanguageToolbar, syntaxLanguageForPath } from "./syntax";
import { activeTableCell, cellEditingText, formatInFocusedCell, insertCellLineBreak, insertInFocusedCell, replaceInTableCell, tableCellSelection, useActiveFormats, useTableCellFocus } from "./table";
import { beautifyDocument, beautifyKindFor, copyQrCode, insertGeneratedToken, insertQrCode, insertTokenWithStoredOptions, QrDialog, type QrContent, type TokenPlace } from "./tools";
import type { EditorMode, MarkdownEditorHandle } from "./types";
import { clipboardWriteText, cmd, fetchLocalFile, openDialog } from "../host";
import { failureMessage } from "../files";
import { bytesToBase64 } from "../common/bytes";
import { isInsideFolder, joinPath, parentOf } from "../common/paths";

const IMAGE_EXTENSIONS = ["png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "avif", "ico"];

/** What the tools read of the open document. */
export type EditorToolsDocument = {
  id: string;
  name: string;
  path: string | null;
  language?: string;
  /** How an HTML file shows; the outline follows the preview when it shows. */
  htmlView?: "preview" | "source" | "split";
};

export interface EditorToolsOptions {
  current: EditorToolsDocument | null;
  /** Whether the active tab's view shows the file actions (e-mail messages have no toolbar). */
  hasToolbar: boolean;
  /** The active tab shows as a project plan (which has no outline). */
  showsAsPlan: boolean;
  mode: EditorMode;
  /** The editor of the active document, when it has one. */
  getActiveEditor: () => MarkdownEditorHandle | null;
  setStatus: (text: string) => void;
  wordWrap: boolean;
  toggleWordWrap: () => void;
  setTabLanguage: (id: string, language: string) => void;
  /** The file actions, shown first in either toolbar. */
  leading: ReactNode;
}

function imageFolderOf(path: string | null | undefined): string | null {
  return path ? joinPath(parentOf(path), "assets") : null;
}

export function useEditorTools(o: EditorToolsOptions) {
  const { current, setStatus } = o;
  const editor = o.getActiveEditor;
  const tabRef = useRef(current);
  tabRef.current = current;

  // The formats at the active editor's selection, for the toolbar's pressed buttons.
  // While a table cell is being edited, its formats and its commands stand in for the editor's.
  const inTableCell = useTableCellFocus();
  const { active: activeFormats, report: setActiveFormats } = useActiveFormats(inTableCell);

  // ---- find ----
  const [find, setFind] = useState<{ open: boolean; seed: string; signal: number }>({ open: false, seed: "", signal: 0 });
  const openSearch = useCallback(() => {
    if (!tabRef.current) return;
    const seed = findSeed(editor()?.getSelectionText() ?? "");
    setFind((f) => ({ open: true, seed, signal: f.signal + 1 }));
  }, [editor]);
  const closeFind = useCallback(() => {
    setFind((f) => ({ ...f, open: false }));
    editor()?.focus();
  }, [editor]);

  // ---- outline ----
  const outline = useOutline();
  const [settings, setSettings] = useState<OutlineSettings>(loadOutlineSettings);
  const [focusOnOpen, setFocusOnOpen] = useState(false);
  const [folded, setFolded] = useState(() => new Map<string, Set<string>>());
  const updateSettings = useCallback((over: Partial<OutlineSettings>) => {
    setSettings((s) => {
      const next = { ...s, ...over };
      saveOutlineSettings(next);
      return next;
    });
  }, []);
  const tabKind = current ? editorKindForPath(current.path ?? current.name) : null;
  const availability = outlineAvailability({
    tab: current
      ? {
          kind: tabKind === "markdown" ? "markdown" : isHtmlPath(current.path ?? current.name) ? "html" : "other",
          plan: o.showsAsPlan,
        }
      : null,
  });
  const shown = settings.open && availability.available;
  const floating = shown && !settings.pinned;
  // An HTML tab shown as its preview is outlined by the preview; in source and split, by the editor.
  const inPreview = !!current && isHtmlPath(current.path ?? current.name) && (current.htmlView ?? "preview") === "preview";
  const docKey = current ? `${current.id}|${inPreview ? "preview" : "editor"}` : "";
  const previewJump = useRef<((index: number) => void) | null>(null);
  const setPreviewJump = useCallback((jump: ((index: number) => void) | null) => {
    previewJump.current = jump;
  }, []);
  const { resetOn } = outline;
  useEffect(() => resetOn(docKey), [docKey, resetOn]);

  // An unpinned outline closes when another tab is shown.
  const activeId = current?.id ?? null;
  const pinnedRef = useRef(settings.pinned);
  pinnedRef.current = settings.pinned;
  useEffect(() => {
    if (!pinnedRef.current) setSettings((s) => (s.open ? { ...s, open: false } : s));
  }, [activeId]);

  const toggleOutline = useCallback(
    (withFocus: boolean) => {
      if (!availability.available) return;
      if (!settings.open) outline.releaseHold();
      setFocusOnOpen(withFocus);
      updateSettings({ open: !settings.open });
    },
    [availability.available, settings.open, outline, updateSettings],
  );
  const closeOutline = useCallback(() => updateSettings({ open: false }), [updateSettings]);

  const jump = useCallback(
    (index: number) => {
      const heading = outline.headingsRef.current[index];
      if (inPreview) previewJump.current?.(index);
      else if (heading?.line) editor()?.scrollToLine(heading.line, { flash: true, focus: true });
      outline.holdAt(index);
      if (!settings.pinned) updateSettings({ open: false });
    },
    [editor, inPreview, outline, settings.pinned, updateSettings],
  );

  // A floating outline closes on a press in the editor, unless on the panel or a toggle.
  useEffect(() => {
    if (!floating) return;
    const onDown = (e: PointerEvent) => {
      const t = e.target as Element | null;
      if (!t?.closest?.(".editor-surface")) return;
      if (t.closest(".outline-panel") || t.closest("[data-outline-toggle]")) return;
      updateSettings({ open: false });
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [floating, updateSettings]);

  const outlineFeedFor = (tabId: string): OutlineFeed | null =>
    shown && tabId === activeId && !inPreview ? outline.editorFeed : null;
  const previewFeedFor = (tabId: string): PreviewOutlineFeed | null =>
    shown && tabId === activeId && inPreview ? outline.previewFeed : null;
  const outlineToggle: OutlineToggle | undefined = availability.available
    ? { open: shown, onToggle: () => toggleOutline(false), shortcut: OUTLINE_SHORTCUT_LABEL }
    : undefined;

  const outlinePanel = shown ? (
    <OutlinePanel
      headings={outline.headings}
      reading={outline.reading}
      depth={settings.depth}
      onDepth={(depth) => updateSettings({ depth })}
      pinned={settings.pinned}
      onTogglePin={() => updateSettings({ pinned: !settings.pinned })}
      onClose={closeOutline}
      onJump={jump}
      folded={folded.get(docKey) ?? new Set()}
      onFolded={(set) => setFolded((m) => new Map(m).set(docKey, set))}
      focusOnOpen={focusOnOpen}
      width={settings.width}
      onWidth={(width) => updateSettings({ width })}
    />
  ) : null;

  // ---- tokens and Beautify ----
  const tokenPlace: TokenPlace = {
    insert: (token) => {
      const inCell = insertInFocusedCell(token);
      if (inCell !== null) return inCell;
      const e = editor();
      if (!e) return false;
      e.insertText(token);
      return true;
    },
    copy: (token) => clipboardWriteText(token),
  };
  const onToken = (token: string) => void insertGeneratedToken(token, tokenPlace).then(setStatus);
  const generateToken = () => void insertTokenWithStoredOptions(tokenPlace).then(setStatus);
  const handleBeautify = () => {
    const tab = tabRef.current;
    const e = editor();
    const text = e?.getText() ?? null;
    if (!tab || !e || text === null) return;
    void beautifyDocument({
      name: tab.path ?? tab.name,
      language: tab.language ?? null,
      text,
      replaceDocument: (text) => e.replaceDocument(text),
    }).then((s) => s && setStatus(s));
  };

  // ---- format requests, the insert-image and QR dialogs ----
  const [imageOpen, setImageOpen] = useState(false);
  const [qrOpen, setQrOpen] = useState(false);
  // The table cell the insert-image dialog was opened from, with its selection then.
  const imageCell = useRef<{ cell: HTMLElement; a: number; b: number } | null>(null);
  const onFormat = (format: FormatRequest) => {
    if (!tabRef.current) return;
    if (format === "image") {
      const cell = activeTableCell();
      if (cell) {
        const end = cellEditingText(cell).length;
        imageCell.current = { cell, ...(tableCellSelection(cell) ?? { a: end, b: end }) };
      } else imageCell.current = null;
      setImageOpen(true);
      return;
    }
    if (formatInFocusedCell(format)) return;
    const done = runFormatRequest(editor(), format);
    if (!done) {
      setStatus("Formatting commands are not available in this build yet");
      return;
    }
    setStatus(formatStatus(format, done.changedLines));
  };

  const onBrowse = async (): Promise<string | null> => {
    const tab = tabRef.current;
    if (!tab) return null;
    try {
      const picked = await openDialog({ filters: [{ name: "Images", extensions: IMAGE_EXTENSIONS }] });
      const file = Array.isArray(picked) ? picked[0] : picked;
      if (!file) return null;
      if (!tab.path) {
        try {
          const ext = (file.split(".").pop() ?? "png").toLowerCase();
          const mime = ext === "svg" ? "image/svg+xml" : `image/${ext === "jpeg" ? "jpg" : ext}`;
          const uri = `data:${mime};base64,${bytesToBase64(await fetchLocalFile(file))}`;
          setStatus("Image embedded. It moves to ./assets when you save");
          return uri;
        } catch {
          setStatus("Could not read the image");
          return null;
        }
      }
      const folder = parentOf(tab.path);
      if (isInsideFolder(file, folder)) return file.slice(folder.length + 1).replace(/\\/g, "/");
      const name = await cmd.copyFileInto({ src: file, destDir: imageFolderOf(tab.path)! });
      return "assets/" + name;
    } catch (e) {
      setStatus(failureMessage(e, "Could not browse for image"));
      return null;
    }
  };

  const onInsertImage = (alt: string, source: string) => {
    setImageOpen(false);
    const target = imageCell.current;
    imageCell.current = null;
    const e = editor();
    if (!source.trim() || !tabRef.current || !e) return;
    if (target) {
      if (!target.cell.isConnected) {
        setStatus("The table changed, so the image was not inserted");
        return;
      }
      target.cell.focus();
      const end = cellEditingText(target.cell).length;
      replaceInTableCell(target.cell, Math.min(target.a, end), Math.min(target.b, end), imageMarkdown(alt, source));
    } else e.insertText(imageMarkdown(alt, source));
    setStatus("Inserted image");
  };
  const onCancelImage = () => {
    imageCell.current = null;
    setImageOpen(false);
  };

  const onQrInsert = (content: QrContent) => {
    const e = editor();
    if (!e) return;
    insertQrCode(content, {
      imageFolder: imageFolderOf(tabRef.current?.path),
      saveImage: (folder, image, stem) => cmd.saveImageBytes({ destDir: folder, stem, ext: image.ext, dataBase64: image.base64 }),
      insertText: (text) => e.insertText(text),
    }).then(
      (s) => {
        setQrOpen(false);
        setStatus(s);
      },
      (err: Error) => setStatus(err.message),
    );
  };
  const onQrCopy = (content: QrContent) => {
    copyQrCode(content, (png) => navigator.clipboard.write([new ClipboardItem({ "image/png": png })])).then(
      (s) => {
        setQrOpen(false);
        setStatus(s);
      },
      (err: Error) => setStatus(err.message),
    );
  };

  // ---- the toolbar ----
  let toolbar: ReactNode = null;
  if (current && o.hasToolbar) {
    const name = current.path ?? current.name;
    if (tabKind === "text") {
      toolbar = (
        <LanguageToolbar
          value={current.language ?? syntaxLanguageForPath(name)}
          onChange={(lang) => o.setTabLanguage(current.id, lang)}
          wrap={o.wordWrap}
          onToggleWrap={o.toggleWordWrap}
          canBeautify={beautifyKindFor(name, current.language ?? null) !== null}
          onBeautify={handleBeautify}
          leading={o.leading}
          onInsertToken={onToken}
        />
      );
    } else if (o.mode === "reading") {
      toolbar = <div className="tb-row">{o.leading}</div>;
    } else {
      toolbar = (
        <FormatToolbar
          leading={o.leading}
          onFormat={onFormat}
          onUndo={() => editor()?.undo()}
          onRedo={() => editor()?.redo()}
          onInsertQr={() => setQrOpen(true)}
          onInsertToken={onToken}
          active={activeFormats}
          outline={outlineToggle}
          inTableCell={inTableCell}
          onCellLineBreak={() => insertCellLineBreak()}
        />
      );
    }
  }

  const overlay = (
    <>
      {find.open && current && (
        <FindReplaceDialog editor={editor()} focusSignal={find.signal} seed={find.seed} onClose={closeFind} />
      )}
      {floating && outlinePanel}
    </>
  );

  const dialogs = (
    <>
      {imageOpen && <InsertImageDialog onBrowse={onBrowse} onInsert={onInsertImage} onCancel={onCancelImage} />}
      {qrOpen && <QrDialog onInsert={onQrInsert} onCopy={onQrCopy} onCancel={() => setQrOpen(false)} />}
    </>
  );

  const outlineButton = current ? (
    <button
      type="button"
      className="status-font-toggle status-outline-toggle"
      data-outline-toggle=""
      aria-pressed={shown}
      aria-keyshortcuts="Control+Shift+I Meta+Shift+I"
      disabled={!availability.available}
      title={availability.available ? `Outline (${OUTLINE_SHORTCUT_LABEL})` : availability.reason}
      onClick={() => toggleOutline(false)}
    >
      Outline
    </button>
  ) : null;

  const keys = {
    openSearch,
    toggleOutline: () => toggleOutline(true),
    isFloatingOutlineOpen: () => floating,
    closeFloatingOutline: closeOutline,
    generateToken,
    handleBeautify,
  };

  return {
    toolbar,
    overlay,
    dockedOutline: shown && !floating ? outlinePanel : null,
    dialogs,
    outlineFeedFor,
    setActiveFormats,
    previewFeedFor,
    outlineToggle,
    setPreviewJump,
    outlineButton,
    keys,
  };
}

/** What the tools hand the window to lay out, and the actions behind its keys. */
export type EditorTools = ReturnType<typeof useEditorTools>;
