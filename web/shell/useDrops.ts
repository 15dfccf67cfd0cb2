// Files and folders dropped on the window: folders join the sidebar, pictures
// go into the open note, files Zudoze can open open in tabs.
import { useEffect, useRef, useState, type RefObject } from "react";
import { HOST_EVENTS, isDesktopRuntime, listen, type UnlistenFn } from "../host";
import { splitDroppedFiles } from "./appState";
import { filterSupportedPaths } from "../files";
import { pathIsDir } from "../files";

const DROP_NOTHING = "Dropped item isn't a file or folder Zudoze can open";

/** Whether something is being dragged over the window (the drop card shows then). */
export function useDrops(deps: {
  addVault: (path: string) => void;
  openPath: (path: string) => Promise<void>;
  insertPictures: (paths: readonly string[]) => Promise<void>;
  setStatus: (text: string) => void;
  alive: RefObject<boolean>;
}): boolean {
  const [overlay, setOverlay] = useState(false);
  const latest = useRef(deps);
  latest.current = deps;

  useEffect(() => {
    if (!isDesktopRuntime()) return;
    const drop = async (paths: string[]) => {
      const { addVault, openPath, insertPictures, setStatus, alive } = latest.current;
      const folders: string[] = [];
      const files: string[] = [];
      for (const p of paths) ((await pathIsDir(p)) ? folders : files).push(p);
      for (const f of folders) {
        if (!alive.current) return;
        addVault(f);
      }
      const { pictures, others } = splitDroppedFiles(files);
      if (pictures.length > 0) await insertPictures(pictures);
      const openable = await filterSupportedPaths(others);
      for (const p of openable) {
        if (!alive.current) return;
        await openPath(p);
      }
      if (folders.length === 0 && pictures.length === 0 && openable.length === 0) setStatus(DROP_NOTHING);
    };
    const unlistens: UnlistenFn[] = [];
    let active = true;
    const keep = (p: Promise<UnlistenFn>) =>
      void p.then(
        (un) => (active ? unlistens.push(un) : un()),
        () => undefined,
      );
    keep(listen(HOST_EVENTS.dragEnter, () => setOverlay(true)));
    keep(listen(HOST_EVENTS.dragOver, () => setOverlay(true)));
    keep(listen(HOST_EVENTS.dragLeave, () => setOverlay(false)));
    keep(
      listen<{ paths?: unknown }>(HOST_EVENTS.dragDrop, (e) => {
        setOverlay(false);
        const paths = Array.isArray(e.payload?.paths) ? e.payload.paths.filter((p): p is string => typeof p === "string") : [];
        void drop(paths);
      }),
    );
    return () => {
      active = false;
      for (const un of unlistens) un();
    };
  }, []);

  return overlay;
}
