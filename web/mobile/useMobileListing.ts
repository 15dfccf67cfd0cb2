// The "Files" list: the folder shown and its entries, the picked folders
// beside the app's own, and creating a file or folder where the list stands.
import { useCallback, useEffect, useState } from "react";
import { vaultUri } from "../common/vault";
import { errorText, failureText } from "../common/errors";
import {
  createMobileFile,
  createMobileFolder,
  forgetMobileFolder,
  listMobileDir,
  loadExtVaults,
  pickMobileFolder,
  saveExtVaults,
  type DirEntry,
  type MobileExtVault,
} from "./files";
import { addPickedFolder, timestampedName } from "./filesModel";

export function useMobileListing(o: {
  notesRoot: string | null;
  setMessage(text: string): void;
  /** A file just created opens in the editor. */
  openNew(path: string): Promise<void>;
}) {
  const { setMessage } = o;
  const [vaults, setVaultsState] = useState<MobileExtVault[]>(loadExtVaults);
  const setVaults = useCallback((list: MobileExtVault[]) => {
    saveExtVaults(list);
    setVaultsState(list);
  }, []);
  const [place, setPlace] = useState({ root: "", folder: "" });
  const [entries, setEntries] = useState<DirEntry[]>([]);
  const [listGen, setListGen] = useState(0);
  const reloadList = useCallback(() => setListGen((n) => n + 1), []);
  const [filter, setFilter] = useState("");

  const goTo = useCallback((root: string, folder: string) => {
    setPlace({ root, folder });
    setFilter("");
  }, []);

  useEffect(() => {
    let current = true;
    void listMobileDir(place.folder).then((list) => current && setEntries(list));
    return () => {
      current = false;
    };
  }, [place.folder, listGen]);

  const newFile = async (ext: "md" | "txt") => {
    try {
      const name = timestampedName(ext === "md" ? "note-" : "text-", new Date());
      const path = await createMobileFile(place.folder, name, ext);
      reloadList();
      await o.openNew(path);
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
    if (o.notesRoot !== null && place.root === vaultUri(v.bookmarkId)) goTo(o.notesRoot, o.notesRoot);
  };

  return { vaults, place, setPlace, goTo, entries, reloadList, filter, setFilter, newFile, newFolder, pickFolder, removeVault };
}
