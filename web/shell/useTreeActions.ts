// What the tree's context menu and the sidebar's buttons do to files and
// folders: create, rename, delete (asking first), open elsewhere, copy paths.
import { useCallback, useState, type RefObject } from "react";
import { clipboardWriteText, cmd } from "../host";
import { createFile, createFolder, deletePath, failureMessage, renamePath, statFile } from "../files";
import {
  checkItemName,
  renamedPath,
  tabsAffectedBy,
  recentAfterRename,
  renamedFileName,
  stemLength,
  tabsAfterRename,
  vaultRelativePath,
  withDefaultExtension,
} from "./fileActionRules";
import { fileNameOf, joinPath, pathKey } from "../common/paths";
import { confirmAsk, promptText } from "../ui/prompt";
import { getBoolSetting } from "../common/settings";
import { offerPictureLinkUpdate } from "./pictureLinks";
import type { TreeAction } from "./Sidebar";
import type { TreeTarget } from "./SidebarTree";
import { assignVault, isDirty } from "./tabs";
import type { TabsStore } from "./useTabsStore";

export type DeleteRequest = { path: string; name: string; isFolder: boolean };
export type TreeMenu = { target: TreeTarget; x: number; y: number };

export type TreeActions = {
  newFileIn: (folder: string, ext: string, title?: string, value?: string, content?: string, failure?: string) => Promise<void>;
  newFolderIn: (folder: string) => Promise<void>;
  renameFile: (path: string, isFolder?: boolean) => Promise<void>;
  deleteFile: (path: string) => Promise<void>;
  run: (action: TreeAction, target: TreeTarget) => Promise<void>;
  menu: TreeMenu | null;
  openMenu: (target: TreeTarget, x: number, y: number) => void;
  closeMenu: () => void;
  /** A delete waiting for the user's confirmation. */
  deleteRequest: DeleteRequest | null;
  setDeleteRequest: (req: DeleteRequest | null) => void;
};

export function useTreeActions(
  store: TabsStore,
  deps: {
    openPath: (path: string) => Promise<void>;
    closeTabsNow: (ids: readonly string[]) => void;
    reloadTree: () => void;
    renaming: RefObject<Set<string>>;
    setStatus: (text: string) => void;
    /** "New KB entry from this file". */
    addFileToKb?: (path: string) => Promise<void>;
  },
): TreeActions {
  const { ref: stateRef, update, documents, putText } = store;
  const { openPath, closeTabsNow, reloadTree, renaming, setStatus, addFileToKb } = deps;
  const [menu, setMenu] = useState<TreeMenu | null>(null);
  const [deleteRequest, setDeleteRequest] = useState<DeleteRequest | null>(null);

  const askName = useCallback(
    async (title: string, value: string, confirmLabel: string, selectTo?: number): Promise<string | null> => {
      const answer = await promptText({ title, value, confirmLabel, selectTo });
      const checked = checkItemName(answer);
      if (!checked) return null;
      if ("error" in checked) {
        setStatus(checked.error);
        return null;
      }
      return checked.name;
    },
    [setStatus],
  );

  const newFileIn = useCallback(
    async (folder: string, ext: string, title = "New file name", value = `Untitled.${ext}`, content = "", failure = "Could not create file") => {
      const name = await askName(title, value, "Create");
      if (!name) return;
      const path = joinPath(folder, withDefaultExtension(name, ext));
      try {
        await createFile(path, content);
        reloadTree();
        await openPath(path);
      } catch (e) {
        setStatus(failureMessage(e, failure));
      }
    },
    [askName, openPath, reloadTree, setStatus],
  );

  const newFolderIn = useCallback(
    async (folder: string) => {
      const name = await askName("New folder name", "New Folder", "Create");
      if (!name) return;
      try {
        await createFolder(joinPath(folder, name));
        reloadTree();
      } catch (e) {
        setStatus(failureMessage(e, "Could not create folder"));
      }
    },
    [askName, reloadTree, setStatus],
  );

  const renameFile = useCallback(
    async (path: string, isFolder = false) => {
      const oldName = fileNameOf(path.replace(/[\\/]+$/, ""));
      // As in a file manager: the name is selected without its extension, and a
      // typed name without one keeps the old, so a note stays a note.
      const typed = await askName("New name", oldName, "Rename", isFolder ? undefined : stemLength(oldName));
      const name = typed && !isFolder ? renamedFileName(oldName, typed) : typed;
      if (!name || name === oldName) return;
      const target = renamedPath(path, name);
      const key = pathKey(path);
      renaming.current.add(key);
      try {
        await renamePath(path, target);
        let stat = null;
        try {
          stat = await statFile(target);
        } catch {
          stat = null;
        }
        update((s) => ({
          ...s,
          tabs: tabsAfterRename(s.tabs, path, target, stat).map((t) => assignVault(t, s.vaults)),
          recentFiles: recentAfterRename(s.recentFiles, path, target),
        }));
        reloadTree();
        setStatus(`Renamed ${oldName} → ${name}`);
        if (!isFolder) await offerPictureLinkUpdate(path, target, { ref: stateRef, documents, putText }, renaming, setStatus);
      } catch (e) {
        setStatus(failureMessage(e, "Could not rename"));
      } finally {
        renaming.current.delete(key);
      }
    },
    [askName, documents, putText, reloadTree, renaming, setStatus, stateRef, update],
  );

  const deleteFile = useCallback(
    async (path: string) => {
      documents.syncAll();
      const affected = tabsAffectedBy(stateRef.current.tabs, path);
      const dirty = affected.filter(isDirty);
      if (dirty.length > 0) {
        const names = dirty.map((t) => t.name).join(", ");
        const yes = await confirmAsk({
          title: dirty.length === 1 ? `${names} has unsaved changes` : `${dirty.length} open files have unsaved changes`,
          detail: `Deleting closes ${dirty.length === 1 ? "its tab" : "their tabs"} and the unsaved text is lost.${
            dirty.length > 1 ? `\n${names}` : ""
          }`,
          confirmLabel: "Delete and discard",
          danger: true,
        });
        if (!yes) {
          setStatus("Delete cancelled");
          return;
        }
      }
      try {
        await deletePath(path);
        const gone = tabsAffectedBy(stateRef.current.tabs, path).map((t) => t.id);
        closeTabsNow(gone);
        reloadTree();
        setStatus("Deleted");
      } catch (e) {
        setStatus(failureMessage(e, "Could not delete"));
      }
    },
    [documents, closeTabsNow, reloadTree, setStatus, stateRef],
  );

  const run = useCallback(
    async (action: TreeAction, target: TreeTarget) => {
      try {
        switch (action) {
          case "open":
            if (target.kind === "file") await openPath(target.path);
            break;
          case "openExternal":
            await cmd.openExternal({ url: target.path });
            setStatus("Opened in default app");
            break;
          case "createKb":
            if (target.kind === "file") await addFileToKb?.(target.path);
            break;
          case "newFile":
            await newFileIn(target.parent, "md", "New file name", "Untitled.md");
            break;
          case "newFolder":
            await newFolderIn(target.parent);
            break;
          case "rename":
            await renameFile(target.path, target.kind === "folder");
            break;
          case "delete":
            if (getBoolSetting("skipDeleteConfirm", false)) await deleteFile(target.path);
            else setDeleteRequest({ path: target.path, name: fileNameOf(target.path), isFolder: target.kind === "folder" });
            break;
          case "copyPath":
            await clipboardWriteText(target.path);
            setStatus("Copied path to clipboard");
            break;
          case "copyVaultPath": {
            const s = stateRef.current;
            const v = s.vaults.find((x) => x.id === s.activeVaultId) ?? null;
            await clipboardWriteText(vaultRelativePath(target.path, v));
            setStatus("Copied vault path to clipboard");
            break;
          }
          case "reveal":
            await cmd.revealInExplorer({ path: target.path });
            break;
        }
      } catch (e) {
        setStatus(failureMessage(e, "Tree action failed"));
      }
    },
    [addFileToKb, deleteFile, newFileIn, newFolderIn, openPath, renameFile, setStatus, stateRef],
  );

  const openMenu = useCallback((target: TreeTarget, x: number, y: number) => setMenu({ target, x, y }), []);
  const closeMenu = useCallback(() => setMenu(null), []);

  return { newFileIn, newFolderIn, renameFile, deleteFile, run, menu, openMenu, closeMenu, deleteRequest, setDeleteRequest };
}
