// Creating, renaming, deleting and testing items on disk, for every view. An
// external-folder URI goes to the external-folder command, a path to the file
// command.
import { cmd } from "../host";
import { extVaultCreate, extVaultMkdir, extVaultRename, extVaultTrash, isVaultUri, parseVaultUri } from "./documents";

export async function createFile(path: string, text = ""): Promise<void> {
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    await extVaultCreate(bookmarkId, relPath, text);
    return;
  }
  await cmd.fileCreate({ path, content: text });
}

export async function createFolder(path: string): Promise<void> {
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    await extVaultMkdir(bookmarkId, relPath);
    return;
  }
  await cmd.folderCreate({ path });
}

export async function renamePath(from: string, to: string): Promise<void> {
  if (isVaultUri(from) || isVaultUri(to)) {
    const a = parseVaultUri(from);
    const b = parseVaultUri(to);
    await extVaultRename(a.bookmarkId, a.relPath, b.relPath);
    return;
  }
  await cmd.fileRename({ from, to });
}

export async function deletePath(path: string): Promise<void> {
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    await extVaultTrash(bookmarkId, relPath);
    return;
  }
  await cmd.fileDelete({ path });
}

export async function pathIsDir(path: string): Promise<boolean> {
  try {
    return (await cmd.pathIsDir({ path })) === true;
  } catch {
    return false;
  }
}
