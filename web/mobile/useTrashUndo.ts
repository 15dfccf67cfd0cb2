// Deleting moves a file to the trash and offers, for a while, to put it back.
import { useEffect, useState } from "react";
import { samePath } from "../common/paths";
import { failureText } from "../common/errors";
import { moveToTrash, restoreFromTrash } from "./files";
import { UNDO_LIFETIME_MS, type UndoRecord } from "./Toast";

export function useTrashUndo(o: {
  /** The path open in the editor, if any. */
  openPath(): string | null | undefined;
  /** Closes the editor, writing what is pending. */
  closeEditor(): Promise<void>;
  /** After a restore: both lists reload. */
  onRestored(): void;
  setMessage(text: string): void;
}) {
  const [undo, setUndo] = useState<UndoRecord | null>(null);

  useEffect(() => {
    if (!undo) return;
    const t = setTimeout(() => setUndo(null), UNDO_LIFETIME_MS);
    return () => clearTimeout(t);
  }, [undo]);

  const trash = async (root: string, path: string, name: string, after: () => void) => {
    try {
      // On a wide screen the file may be open beside the list: its editor closes
      // first (writing what is pending), so no later save puts the file back.
      if (samePath(o.openPath(), path)) await o.closeEditor();
      const trashedName = await moveToTrash(root, path);
      setUndo({ trashedName, name, root });
      after();
    } catch (e) {
      o.setMessage(failureText("Could not delete", e));
    }
  };
  const restore = async () => {
    if (!undo) return;
    const u = undo;
    try {
      await restoreFromTrash(u.root, u.trashedName);
      setUndo(null);
      o.onRestored();
    } catch (e) {
      o.setMessage(failureText("Could not restore", e));
    }
  };

  return { undo, trash, restore };
}
