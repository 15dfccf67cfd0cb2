// After a picture is renamed in the sidebar: the notes beside it that still
// show it by its old name are listed, and with the user's yes their links
// follow the new name. Open notes change in their tabs (a clean one is saved
// at once, so it stays clean); the others are rewritten on disk.
import type { RefObject } from "react";
import { isPictureName, noteFoldersFor, relinkPicture } from "../editor";
import { cmd } from "../host";
import { failureMessage, readFileTextNormalized, statFile } from "../files";
import { fileNameOf, pathKey } from "../common/paths";
import { confirmAsk } from "../ui/prompt";
import { parseTreeNode } from "./SidebarModel";
import { isDirty, type Tab } from "./tabs";
import type { TabsStore } from "./useTabsStore";

const isNote = (path: string) => /\.(md|markdown)$/i.test(path);

async function notesIn(folder: string): Promise<string[]> {
  const tree = parseTreeNode(await cmd.vaultListFiles({ path: folder }));
  if (!tree || tree.kind !== "folder") return [];
  return tree.children.filter((c) => c.kind === "file" && isNote(c.path)).map((c) => c.path);
}

type Change = { path: string; text: string; count: number; tab: Tab | null };

export async function offerPictureLinkUpdate(
  oldPath: string,
  newPath: string,
  store: Pick<TabsStore, "ref" | "documents" | "putText">,
  renaming: RefObject<Set<string>>,
  setStatus: (text: string) => void,
): Promise<void> {
  if (!isPictureName(oldPath)) return;
  store.documents.syncAll();
  const changes: Change[] = [];
  for (const folder of noteFoldersFor(oldPath)) {
    let notes: string[];
    try {
      notes = await notesIn(folder);
    } catch {
      continue;
    }
    for (const path of notes) {
      const tab = store.ref.current.tabs.find((t) => t.path !== null && pathKey(t.path) === pathKey(path)) ?? null;
      const text = tab ? store.documents.text(tab.id) : await readFileTextNormalized(path).catch(() => null);
      if (text === null) continue;
      const r = relinkPicture(text, path, oldPath, newPath);
      if (r.count > 0) changes.push({ path, text: r.text, count: r.count, tab });
    }
  }
  if (changes.length === 0) return;
  const oldName = fileNameOf(oldPath);
  const names = changes.map((c) => fileNameOf(c.path)).join(", ");
  const yes = await confirmAsk({
    title: `Update links to ${oldName}?`,
    detail: `${changes.length === 1 ? "This note shows" : `These ${changes.length} notes show`} the picture by its old name: ${names}. ${changes.length === 1 ? "Its" : "Their"} links can point to ${fileNameOf(newPath)} instead.`,
    confirmLabel: "Update links",
  });
  if (!yes) return setStatus(`Links to ${oldName} left as they were`);
  let updated = 0;
  const failures: string[] = [];
  for (const c of changes) {
    const key = pathKey(c.path);
    renaming.current.add(key);
    try {
      const open = c.tab ? store.ref.current.tabs.find((t) => t.id === c.tab?.id) : undefined;
      if (open && isDirty(open)) {
        // The user's unsaved text stays theirs to save; only its links change.
        const current = store.documents.text(open.id);
        store.putText(open.id, relinkPicture(current, c.path, oldPath, newPath).text);
      } else {
        await cmd.writeTextFile({ path: c.path, content: c.text });
        if (open) {
          const stat = await statFile(c.path).catch(() => null);
          store.putText(open.id, c.text, (t) => ({
            ...t,
            savedContent: c.text,
            diskMtime: stat?.mtime ?? t.diskMtime ?? null,
            diskSize: stat?.size ?? t.diskSize ?? null,
          }));
        }
      }
      updated++;
    } catch (e) {
      failures.push(`${fileNameOf(c.path)}: ${failureMessage(e, "could not write")}`);
    } finally {
      renaming.current.delete(key);
    }
  }
  setStatus(failures.length > 0 ? `Updated links in ${updated} note(s). ${failures.join("; ")}` : `Updated links in ${updated} note(s)`);
}
