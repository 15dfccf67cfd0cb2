// The layout for phones and tablets: "Files", "KB" and "Settings" over a tab
// bar, one document at a time in an editor screen that saves by itself, and
// on a wide screen the lists and the editor side by side. Every file
// operation goes through ./files, so the same screens serve the app's
// folders, picked folders and the browser mock.
import "../styles/mobile.css";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { editorKindForPath, fileExtension, type MarkdownEditorHandle } from "../editor";
import type { ShareFormat } from "../export/shareExport";
import { fileNameOf, samePath } from "../common/paths";
import { readRaw } from "../common/settings";
import { vaultDisplayNames, vaultUri } from "../common/vault";
import { KbPanel } from "../kb/KbPanel";
import { copyKbEntryImages, createKbEntry, listKbEntries, type KbListEntry } from "../kb/entries";
import { kbTypeOptions, parseKbEntry, titleFromBody } from "../kb/entryFormat";
import { allTags } from "../kb/listModel";
import { hasPlanBlock } from "../plan";
import { PromptHost } from "../ui/PromptHost";
import { EditorScreen } from "./EditorScreen";
import {
  createMobileFile,
  createMobileFolder,
  forgetMobileFolder,
  listenMobileOpenRequests,
  listMobileDir,
  loadExtVaults,
  moveToTrash,
  pickMobileFolder,
  readMobileText,
  restoreFromTrash,
  saveExtVaults,
  takeMobilePendingOpens,
  writeMobileText,
  type DirEntry,
  type MobileExtVault,
} from "./files";
import { ExportSheet } from "./ExportSheet";
import { FilesScreen } from "./FilesScreen";
import { addPickedFolder, rootTitle, stemOf, timestampedName, upPath } from "./filesModel";
import { errorText, failureText } from "../common/errors";
import { loadMobileRoots, type MobileRoots } from "./platform";
import { SaveAsSheet } from "./SaveAsSheet";
import { MobileSettings } from "./settings/MobileSettings";
import { TabBar, type Section } from "./TabBar";
import { Toast, UNDO_LIFETIME_MS, type UndoRecord } from "./Toast";
import { useKbSync } from "../kb/sync/useKbSync";
import { useMobileDoc } from "./useMobileDoc";
import { useMobileOutline } from "./useMobileOutline";
import { useKeyboardHeight, useWideLayout } from "./useScreenShape";

/** After "Back", a sync waits this long so the last save lands first. */
const SYNC_AFTER_BACK_MS = 1200;

function applyStoredAppearance() {
  const el = document.documentElement;
  const theme = readRaw("zudoze.theme");
  if (theme && theme !== "warm") el.setAttribute("data-theme", theme);
  const font = readRaw("zudoze.fontStack");
  el.setAttribute("data-font-stack", font === "noto" || font === "inter" ? font : "system");
}

export function MobileApp() {
  const [roots, setRoots] = useState<MobileRoots | null>(null);
  const [vaults, setVaultsState] = useState<MobileExtVault[]>(loadExtVaults);
  const setVaults = useCallback((list: MobileExtVault[]) => {
    saveExtVaults(list);
    setVaultsState(list);
  }, []);
  const [section, setSection] = useState<Section>("files");
  const [place, setPlace] = useState({ root: "", folder: "" });
  const [entries, setEntries] = useState<DirEntry[]>([]);
  const [listGen, setListGen] = useState(0);
  const reloadList = useCallback(() => setListGen((n) => n + 1), []);
  const [filter, setFilter] = useState("");
  const [kbRefresh, setKbRefresh] = useState(0);
  const raiseKb = useCallback(() => setKbRefresh((n) => n + 1), []);
  const [tags, setTags] = useState<string[]>([]);
  const [message, setMessage] = useState("");
  const [undo, setUndo] = useState<UndoRecord | null>(null);
  const [sheet, setSheet] = useState<"saveAs" | "export" | null>(null);
  const wide = useWideLayout();
  const keyboardHeight = useKeyboardHeight();
  const editorRef = useRef<MarkdownEditorHandle | null>(null);
  const kbRoot = roots?.kbRoot ?? null;

  const docs = useMobileDoc({ kbRoot, onFileSaved: reloadList, onKbChanged: raiseKb, setMessage });
  const { doc, docRef } = docs;
  const sync = useKbSync({
    kbRoot,
    heldPaths: () => [docRef.current?.kind === "kb" ? docRef.current.path : null, docs.lastCreated.current],
    setMessage,
  });
  const outline = useMobileOutline({ doc, wide, editorRef });

  const goTo = useCallback((root: string, folder: string) => {
    setPlace({ root, folder });
    setFilter("");
  }, []);

  // ---- opening ----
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
  const openFileRef = useRef(openFile);
  openFileRef.current = openFile;

  // ---- start ----
  useEffect(() => {
    applyStoredAppearance();
    let gone = false;
    loadMobileRoots().then(
      (r) => {
        if (gone) return;
        setRoots(r);
        setPlace({ root: r.notesRoot, folder: r.notesRoot });
      },
      (e: unknown) => !gone && setMessage(errorText(e)),
    );
    const openRequested = (path: string) => {
      setSection("files");
      void openFileRef.current(path);
      setListGen((n) => n + 1);
    };
    const stop = listenMobileOpenRequests(openRequested);
    void takeMobilePendingOpens().then((paths) => {
      const last = paths[paths.length - 1];
      if (last && !gone) openRequested(last);
    });
    return () => {
      gone = true;
      void stop.then((off) => off());
    };
  }, []);

  // ---- listing and tags ----
  useEffect(() => {
    let current = true;
    void listMobileDir(place.folder).then((list) => current && setEntries(list));
    return () => {
      current = false;
    };
  }, [place.folder, listGen]);

  useEffect(() => {
    if (!kbRoot) return;
    let current = true;
    void listKbEntries(kbRoot).then((list) => current && setTags(allTags(list)));
    return () => {
      current = false;
    };
  }, [kbRoot, kbRefresh]);

  // ---- undo of the last deletion ----
  useEffect(() => {
    if (!undo) return;
    const t = setTimeout(() => setUndo(null), UNDO_LIFETIME_MS);
    return () => clearTimeout(t);
  }, [undo]);

  const trash = async (root: string, path: string, name: string, after: () => void) => {
    try {
      // On a wide screen the file may be open beside the list: its editor closes
      // first (writing what is pending), so no later save puts the file back.
      if (samePath(docRef.current?.path, path)) await docs.close();
      const trashedName = await moveToTrash(root, path);
      setUndo({ trashedName, name, root });
      after();
    } catch (e) {
      setMessage(failureText("Could not delete", e));
    }
  };
  const restore = async () => {
    if (!undo) return;
    const u = undo;
    try {
      await restoreFromTrash(u.root, u.trashedName);
      setUndo(null);
      reloadList();
      raiseKb();
    } catch (e) {
      setMessage(failureText("Could not restore", e));
    }
  };

  // ---- files ----
  const newFile = async (ext: "md" | "txt") => {
    try {
      const name = timestampedName(ext === "md" ? "note-" : "text-", new Date());
      const path = await createMobileFile(place.folder, name, ext);
      reloadList();
      await docs.open({ kind: "note", path, content: "", read: false });
    } catch (e) {
      setMessage(failureText("Could not create file", e));
    }
  };
  const newFolder = async (name: string) => {
    try {
      await createMobileFolder(place.folder, name);
      reloadList();
      return true;
    } catch (e) {
      setMessage(failureText("Could not create folder", e));
      return false;
    }
  };
  const pickFolder = async (): Promise<string | null> => {
    try {
      const picked = await pickMobileFolder();
      if (!picked) return null;
      setVaults(addPickedFolder(vaults, picked));
      return vaultUri(picked.bookmarkId);
    } catch (e) {
      setMessage(errorText(e));
      return null;
    }
  };
  const removeVault = (v: MobileExtVault) => {
    void forgetMobileFolder(v.bookmarkId).catch(() => undefined);
    setVaults(vaults.filter((x) => x.bookmarkId !== v.bookmarkId));
    if (roots && place.root === vaultUri(v.bookmarkId)) goTo(roots.notesRoot, roots.notesRoot);
  };

  // ---- Knowledge Base ----
  const makeKbEntry = async (text: string, notePath: string | null) => {
    if (!kbRoot) return;
    const stem = stemOf(notePath ? fileNameOf(notePath) : "");
    try {
      const { meta, body } = parseKbEntry(text, "", new Date());
      const title = meta.title || titleFromBody(body) || stem;
      const content = await copyKbEntryImages(body, notePath, kbRoot);
      const path = await createKbEntry(kbRoot, { title, content, type: "personal" });
      raiseKb();
      await docs.open({ kind: "kb", path, content: await readMobileText(path), read: false });
      setMessage(`Added to Knowledge Base: ${title}`);
    } catch (e) {
      setMessage(failureText("Could not create KB entry", e));
    }
  };
  const kbFromFile = async (e: DirEntry) => {
    let text: string;
    try {
      text = await readMobileText(e.path);
    } catch (err) {
      setMessage(failureText("Could not open", err));
      return;
    }
    await makeKbEntry(text, e.path);
  };
  const openKbEntry = async (path: string) => {
    try {
      await docs.open({ kind: "kb", path, content: await readMobileText(path), read: true });
    } catch (e) {
      setMessage(failureText("Could not open", e));
    }
  };
  const deleteKbEntry = (entry: KbListEntry) => {
    if (kbRoot) void trash(kbRoot, entry.path, entry.title || entry.filename, raiseKb);
  };

  // ---- the editor screen's actions ----
  const back = async () => {
    await docs.close();
    setTimeout(() => void sync.attempt(true), SYNC_AFTER_BACK_MS);
  };
  const kbFromOpenNote = async () => {
    await docs.flush();
    const d = docRef.current;
    if (d) await makeKbEntry(d.content, d.path);
  };
  const saveAs = async (name: string, dest: string) => {
    const d = docRef.current;
    if (!d) return;
    const ext = fileExtension(d.path) || "md";
    try {
      await docs.flush();
      const path = await createMobileFile(dest, name, ext);
      await writeMobileText(path, docRef.current?.content ?? d.content);
      setSheet(null);
      docs.moveTo(path);
      reloadList();
      setMessage(`Saved as ${name}.${ext}`);
    } catch (e) {
      setMessage(failureText("Save as failed", e));
    }
  };

  const exportAs = async (format: ShareFormat) => {
    setSheet(null);
    await docs.flush();
    const d = docRef.current;
    if (!d) return;
    setMessage(format === "pdf" ? "Building PDF…" : format === "docx" ? "Building Word file…" : "Embedding images…");
    const kind = editorKindForPath(d.path ?? "entry.md") === "text" ? "text" : "markdown";
    try {
      const { shareExport } = await import("../export/shareExport");
      await shareExport(format, d.content, d.path, d.path ? stemOf(fileNameOf(d.path)) : "Document", kind);
      setMessage("");
    } catch (e) {
      setMessage(failureText("Export failed", e));
    }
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
        entries={entries}
        filter={filter}
        onFilter={setFilter}
        onUp={() => goTo(place.root, upPath(place.root, place.folder))}
        onOpen={(e) => (e.isDir ? goTo(place.root, e.path) : void openFile(e.path))}
        onChooseRoot={(root) => goTo(root, root)}
        onRemoveVault={removeVault}
        onPickFolder={() =>
          void pickFolder().then((root) => {
            if (!root) return;
            goTo(root, root);
            setSection("files");
          })
        }
        onNewFile={(ext) => void newFile(ext)}
        onNewFolder={newFolder}
        onDelete={(e) => void trash(place.root, e.path, e.name, reloadList)}
        onMakeKbEntry={(e) => void kbFromFile(e)}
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
          onOpenEntry={(path) => void openKbEntry(path)}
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
        allTags={tags}
        onBack={() => void back()}
        onSetRead={(read) => void docs.setRead(read)}
        onChange={docs.edit}
        onNewKbEntry={() => void kbFromOpenNote()}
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
          onChoose={pickFolder}
          onSave={saveAs}
          onClose={() => setSheet(null)}
        />
      )}
      {sheet === "export" && (
        <ExportSheet
          isText={editorKindForPath(doc.path ?? "entry.md") === "text"}
          isMarkdown={editorKindForPath(doc.path ?? "entry.md") === "markdown"}
          onPick={(format) => void exportAs(format)}
          onClose={() => setSheet(null)}
        />
      )}
    </>
  );

  const style = keyboardHeight !== null ? { height: keyboardHeight } : undefined;
  return (
    <div className={wide ? "mobile-app mobile-wide" : "mobile-app"} style={style}>
      {wide ? (
        <>
          <div className="mobile-pane-left">{lists}</div>
          <div className="mobile-pane-right">
            {editorScreen || <p className="mobile-select-hint">Select a file to start editing</p>}
          </div>
        </>
      ) : (
        editorScreen || lists
      )}
      <PromptHost />
    </div>
  );
}
