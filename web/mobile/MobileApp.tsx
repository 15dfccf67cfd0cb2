// The layout for phones and tablets: "Files", "KB" and "Settings" over a tab
// bar, one document at a time in an editor screen that saves by itself, and
// on a wide screen the lists and the editor side by side. Every file
// operation goes through ./files, so the same screens serve the app's
// folders, picked folders and the browser mock.
import "../styles/mobile.css";
import { useCallback, useMemo, useRef, useState } from "react";
import { editorKindForPath, type MarkdownEditorHandle } from "../editor";
import { fileNameOf } from "../common/paths";
import { vaultDisplayNames, vaultUri } from "../common/vault";
import { KbPanel, kbTypeOptions, useKbSync, type KbListEntry } from "../kb";
import { hasPlanBlock } from "../plan";
import { PromptHost } from "../ui/PromptHost";
import { EditorScreen } from "./EditorScreen";
import { readMobileText } from "./files";
import { ExportSheet } from "./ExportSheet";
import { FilesScreen } from "./FilesScreen";
import { rootTitle, stemOf, upPath } from "./filesModel";
import { failureText } from "../common/errors";
import { SaveAsSheet } from "./SaveAsSheet";
import { MobileSettings } from "./settings/MobileSettings";
import { TabBar, type Section } from "./TabBar";
import { Toast } from "./Toast";
import { useDocActions } from "./useDocActions";
import { useMobileDoc } from "./useMobileDoc";
import { useKbRefresh, useMobileKb } from "./useMobileKb";
import { useMobileListing } from "./useMobileListing";
import { useMobileOutline } from "./useMobileOutline";
import { useMobileStart } from "./useMobileStart";
import { useTrashUndo } from "./useTrashUndo";
import { useKeyboardHeight, useWideLayout } from "./useScreenShape";

export function MobileApp() {
  const [section, setSection] = useState<Section>("files");
  const [message, setMessage] = useState("");
  const wide = useWideLayout();
  const keyboardHeight = useKeyboardHeight();
  const editorRef = useRef<MarkdownEditorHandle | null>(null);
  const roots = useMobileStart({
    onRoots: (r) => listing.setPlace({ root: r.notesRoot, folder: r.notesRoot }),
    onOpenRequest: (path) => {
      setSection("files");
      void openFile(path);
      listing.reloadList();
    },
    setMessage,
  });
  const kbRoot = roots?.kbRoot ?? null;
  const listing = useMobileListing({
    notesRoot: roots?.notesRoot ?? null,
    setMessage,
    openNew: (path) => docs.open({ kind: "note", path, content: "", read: false }),
  });
  const { vaults, place, goTo, reloadList } = listing;
  const { kbRefresh, raiseKb } = useKbRefresh();

  const docs = useMobileDoc({ kbRoot, onFileSaved: reloadList, onKbChanged: raiseKb, setMessage });
  const { doc, docRef } = docs;
  const sync = useKbSync({
    kbRoot,
    heldPaths: () => [docRef.current?.kind === "kb" ? docRef.current.path : null, docs.lastCreated.current],
    setMessage,
  });
  const outline = useMobileOutline({ doc, wide, editorRef });
  const kb = useMobileKb({ kbRoot, kbRefresh, raiseKb, open: docs.open, setMessage });
  const { undo, trash, restore } = useTrashUndo({
    openPath: () => docRef.current?.path,
    closeEditor: docs.close,
    onRestored: () => {
      reloadList();
      raiseKb();
    },
    setMessage,
  });
  const actions = useDocActions({ docs, syncSoon: () => void sync.attempt(true), makeKbEntry: kb.makeKbEntry, reloadList, setMessage });
  const { sheet, setSheet } = actions;

  const openFile = useCallback(
    async (path: string) => {
      try {
        const content = await readMobileText(path);
        await docs.open({ kind: hasPlanBlock(content) ? "plan" : "note", path, content, read: true });
      } catch (e) {
        setMessage(failureText("Could not open", e));
      }
    },
    [docs],
  );
  const deleteKbEntry = (entry: KbListEntry) => {
    if (kbRoot) void trash(kbRoot, entry.path, entry.title || entry.filename, raiseKb);
  };

  const vaultNames = useMemo(
    () => vaultDisplayNames(vaults.map((v) => ({ id: v.bookmarkId, name: v.name, path: v.displayPath || v.name }))),
    [vaults],
  );

  if (!roots) {
    return (
      <div className="mobile-app mobile-loading">
        <p>Loading…</p>
        <Toast message={message} onDismiss={() => setMessage("")} />
      </div>
    );
  }

  const sectionScreen =
    section === "files" ? (
      <FilesScreen
        notesRoot={roots.notesRoot}
        root={place.root}
        folder={place.folder}
        rootTitle={rootTitle(place.root, roots.notesRoot, vaults)}
        vaults={vaults}
        vaultNames={vaultNames}
        entries={listing.entries}
        filter={listing.filter}
        onFilter={listing.setFilter}
        onUp={() => goTo(place.root, upPath(place.root, place.folder))}
        onOpen={(e) => (e.isDir ? goTo(place.root, e.path) : void openFile(e.path))}
        onChooseRoot={(root) => goTo(root, root)}
        onRemoveVault={listing.removeVault}
        onPickFolder={() =>
          void listing.pickFolder().then((root) => {
            if (!root) return;
            goTo(root, root);
            setSection("files");
          })
        }
        onNewFile={(ext) => void listing.newFile(ext)}
        onNewFolder={listing.newFolder}
        onDelete={(e) => void trash(place.root, e.path, e.name, reloadList)}
        onMakeKbEntry={(e) => void kb.kbFromFile(e.path)}
      />
    ) : section === "kb" ? (
      <section className="mobile-screen mobile-kb" aria-label="Knowledge Base">
        <KbPanel
          root={roots.kbRoot}
          width={0}
          onWidthChange={() => undefined}
          refreshToken={kbRefresh}
          activePath={null}
          types={kbTypeOptions}
          onChooseFolder={() => undefined}
          onNewEntry={() => void docs.open({ kind: "kb", path: null, content: "", read: false })}
          onOpenEntry={(path) => void kb.openKbEntry(path)}
          onContextMenu={() => undefined}
          actionsAtBottom
          onResync={() => void sync.syncNow()}
          syncing={sync.syncing}
          onDeleteEntry={deleteKbEntry}
        />
      </section>
    ) : (
      <MobileSettings notesRoot={roots.notesRoot} kbRoot={roots.kbRoot} onChanged={reloadList} />
    );

  const lists = (
    <>
      {sectionScreen}
      {/* The undo offer belongs to the lists a deletion was made in, not to the settings over them. */}
      <Toast
        message={message}
        onDismiss={() => setMessage("")}
        undo={section === "settings" ? null : undo}
        onUndo={() => void restore()}
      />
      <TabBar section={section} onSection={setSection} />
    </>
  );

  const editorScreen = doc && (
    <>
      <EditorScreen
        key={docs.serial}
        doc={doc}
        saveState={docs.saveState}
        allTags={kb.tags}
        onBack={() => void actions.back()}
        onSetRead={(read) => void docs.setRead(read)}
        onNewKbEntry={() => void actions.kbFromOpenNote()}
        onSaveAs={() => setSheet("saveAs")}
        setMessage={setMessage}
        ensurePath={docs.ensurePath}
        editorRef={editorRef}
        onExport={() => setSheet("export")}
        outline={outline.toggle}
        outlinePanel={outline.panel}
        outlineDocked={outline.docked}
        bodyRef={outline.bodyRef}
      />
      {!wide && <Toast message={message} onDismiss={() => setMessage("")} />}
      {sheet === "saveAs" && (
        <SaveAsSheet
          initialName={doc.path ? stemOf(fileNameOf(doc.path)) || "Untitled" : "Untitled"}
          destinations={[
            { root: roots.notesRoot, label: "Zudoze app folder" },
            ...vaults.map((v) => ({ root: vaultUri(v.bookmarkId), label: `Files: ${vaultNames.get(v.bookmarkId) ?? v.name}` })),
          ]}
          onChoose={listing.pickFolder}
          onSave={actions.saveAs}
          onClose={() => setSheet(null)}
        />
      )}
      {sheet === "export" && (
        <ExportSheet
          isText={editorKindForPath(doc.path ?? "entry.md") === "text"}
          isMarkdown={editorKindForPath(doc.path ?? "entry.md") === "markdown"}
          onPick={(format) => void actions.exportAs(format)}
          onClose={() => setSheet(null)}
        />
      )}
    </>
  );

  const style = keyboardHeight !== null ? { height: keyboardHeight } : undefined;
  // The lists and the editor keep their places in the tree in both layouts: a turn of a tablet
  // between them only changes classes, so the open editor, its caret, undo history and keyboard
  // stay as they were and the keys typed across the change all land in it.
  return (
    <div className={wide ? "mobile-app mobile-wide" : "mobile-app"} style={style}>
      {(wide || !editorScreen) && <div className={wide ? "mobile-pane-left" : "mobile-pane-lists"}>{lists}</div>}
      {(wide || editorScreen) && (
        <div className={wide ? "mobile-pane-right" : "mobile-pane-editor"}>
          {editorScreen || <p className="mobile-select-hint">Select a file to start editing</p>}
        </div>
      )}
      <PromptHost />
    </div>
  );
}
