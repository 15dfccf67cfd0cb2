// Every file operation of the page. Hides whether the page runs in the
// desktop host or a plain browser, ordinary paths versus external-folder
// URIs, and line endings (documents are held with "\n" only).
import {
  cmd,
  fetchLocalFile,
  isDesktopRuntime,
  openDialog,
  saveDialog,
  type DialogFilter,
  type ExtVaultEntry,
  type ExtVaultPick,
} from "../host";
import { fileExtension, isEmailPath } from "../common/fileTypes";
import { isVaultUri, parseVaultUri, VAULT_SCHEME, vaultUri } from "../common/vault";
import { fileNameOf } from "../common/paths";
import { errorText } from "../common/errors";

export { isDesktopRuntime };

export type DocumentRecord = {
  name: string;
  path: string | null;
  content: string;
  savedContent: string;
  dirty: boolean;
  diskMtime?: number | null;
  diskSize?: number | null;
};

export type FileStatResult = { mtime: number; size: number };

export const EMAIL_READ_ONLY = "Emails open read-only. Use Convert to note to make a copy you can edit";
export const BROWSER_CANNOT_OPEN = "Cannot open files from disk in the browser runtime";
export const UNTITLED_NAME = "Untitled.md";

// ---- External-folder URIs ----

export { VAULT_SCHEME, vaultUri, isVaultUri, parseVaultUri };

export type { ExtVaultEntry, ExtVaultPick };

export const extVaultPick = (): Promise<ExtVaultPick | null> => cmd.extVaultPick();
export const extVaultList = (bookmarkId: string, relDir: string) => cmd.extVaultList({ bookmarkId, relDir });
export const extVaultRead = (bookmarkId: string, relPath: string) => cmd.extVaultRead({ bookmarkId, relPath });
export const extVaultReadBytes = (bookmarkId: string, relPath: string) =>
  cmd.extVaultReadBytes({ bookmarkId, relPath });
export const extVaultWrite = (bookmarkId: string, relPath: string, content: string) =>
  cmd.extVaultWrite({ bookmarkId, relPath, content });
export const extVaultCreate = (bookmarkId: string, relPath: string, content = "") =>
  cmd.extVaultCreate({ bookmarkId, relPath, content });
export const extVaultMkdir = (bookmarkId: string, relDir: string) => cmd.extVaultMkdir({ bookmarkId, relDir });
export const extVaultTrash = (bookmarkId: string, relPath: string) => cmd.extVaultTrash({ bookmarkId, relPath });
export const extVaultRename = (bookmarkId: string, fromRel: string, toRel: string) =>
  cmd.extVaultRename({ bookmarkId, fromRel, toRel });

// ---- Pure helpers ----

export function normalizeNewlines(text: string): string {
  return text.replace(/\r\n?/g, "\n");
}

export function documentName(path: string): string {
  return fileNameOf(path) || UNTITLED_NAME;
}

export function createUntitledDocument(text = ""): DocumentRecord {
  return { name: UNTITLED_NAME, path: null, content: text, savedContent: text, dirty: false };
}

/** Save-dialog filters by the name's extension. */
export function saveFiltersFor(name: string): DialogFilter[] {
  const ext = fileExtension(name);
  const all = { name: "All files", extensions: ["*"] };
  if (ext === "" || ext === "md" || ext === "markdown") return [{ name: "Markdown", extensions: ["md", "markdown"] }, all];
  return [{ name: `${ext.toUpperCase()} file`, extensions: [ext] }, all];
}

/** The path a Save As dialog proposes. */
export function suggestedSavePath(name: string, folder?: string | null): string {
  const n = name || UNTITLED_NAME;
  return folder ? `${folder.replace(/[/\\]+$/, "")}/${n}` : n;
}

// ---- Native reads and writes ----

export async function statFile(path: string): Promise<FileStatResult | null> {
  if (!isDesktopRuntime() || isVaultUri(path)) return null;
  const st = await cmd.fileStat({ path });
  return st ? { mtime: st.mtime_ms, size: st.size } : null;
}

async function statOrNull(path: string): Promise<FileStatResult | null> {
  try {
    return await statFile(path);
  } catch {
    return null;
  }
}

async function documentFromText(path: string, text: string): Promise<DocumentRecord> {
  const st = await statOrNull(path);
  const content = normalizeNewlines(text);
  return {
    name: documentName(path),
    path,
    content,
    savedContent: content,
    dirty: false,
    diskMtime: st ? st.mtime : null,
    diskSize: st ? st.size : null,
  };
}

// The native read refuses binary and non-UTF-8 files, so such a file never
// becomes a text that the next save would write back damaged.
async function readText(path: string): Promise<string> {
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    return extVaultRead(bookmarkId, relPath);
  }
  return cmd.readTextFile({ path });
}

export async function openDocumentByPath(path: string): Promise<DocumentRecord> {
  if (!isDesktopRuntime()) throw new Error(BROWSER_CANNOT_OPEN);
  if (isEmailPath(path)) return documentFromText(path, "");
  return documentFromText(path, await readText(path));
}

/**
 * The open dialog, or a file input in a plain browser. Null when cancelled.
 * The dialog's filters come from the caller: the list of kinds a file opens
 * as is the editor's to know, and this layer sits below it.
 */
export async function openDocument(filters: readonly DialogFilter[] = []): Promise<DocumentRecord | null> {
  if (!isDesktopRuntime()) return openWithFileInput();
  const picked = await openDialog({ multiple: false, filters: [...filters] });
  if (typeof picked !== "string") return null;
  if (isEmailPath(picked)) return documentFromText(picked, "");
  return documentFromText(picked, await readText(picked));
}

function openWithFileInput(): Promise<DocumentRecord | null> {
  return new Promise((resolve, reject) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = ".md,.markdown,.txt,text/markdown,text/plain";
    input.style.display = "none";
    let settled = false;
    const done = () => input.remove();
    input.addEventListener("change", () => {
      settled = true;
      const file = input.files?.[0];
      if (!file) {
        done();
        resolve(null);
        return;
      }
      file.text().then(
        (text) => {
          done();
          resolve({ name: file.name, path: null, content: text, savedContent: text, dirty: false });
        },
        () => {
          done();
          reject(new Error("Could not read file"));
        },
      );
    });
    input.addEventListener("cancel", () => {
      if (settled) return;
      done();
      resolve(null);
    });
    document.body.appendChild(input);
    input.click();
  });
}

export async function openInitialDocument(): Promise<DocumentRecord | null> {
  if (!isDesktopRuntime()) return null;
  const initial = await cmd.openInitialFile();
  if (!initial) return null;
  return documentFromText(initial.path, isEmailPath(initial.path) ? "" : initial.content);
}

export async function takePendingOpenFiles(): Promise<string[]> {
  if (!isDesktopRuntime()) return [];
  try {
    const paths = await cmd.takePendingOpen();
    return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

export async function filterSupportedPaths(paths: string[]): Promise<string[]> {
  if (!isDesktopRuntime() || paths.length === 0) return [];
  try {
    const kept = await cmd.filterSupportedPaths({ paths });
    return Array.isArray(kept) ? kept.filter((p): p is string => typeof p === "string") : [];
  } catch {
    return [];
  }
}

export async function readFileTextNormalized(path: string): Promise<string | null> {
  if (!isDesktopRuntime()) return null;
  try {
    return normalizeNewlines(await readText(path));
  } catch {
    return null;
  }
}

function base64ToBytes(b64: string): Uint8Array {
  const bin = atob(b64);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export async function readFileBytes(path: string): Promise<Uint8Array> {
  if (isVaultUri(path)) {
    const { bookmarkId, relPath } = parseVaultUri(path);
    return base64ToBytes(await extVaultReadBytes(bookmarkId, relPath));
  }
  return fetchLocalFile(path);
}

function downloadText(name: string, text: string): void {
  const blob = new Blob([text], { type: "text/markdown;charset=utf-8" });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name || UNTITLED_NAME;
  a.style.display = "none";
  document.body.appendChild(a);
  a.click();
  a.remove();
  URL.revokeObjectURL(url);
}

export async function saveDocument(doc: DocumentRecord): Promise<DocumentRecord> {
  if (isEmailPath(doc.path)) throw new Error(EMAIL_READ_ONLY);
  if (!doc.path) return (await saveDocumentAs(doc)) ?? doc;
  if (!isDesktopRuntime()) {
    downloadText(doc.name, doc.content);
    return { ...doc, savedContent: doc.content, dirty: false };
  }
  const content = normalizeNewlines(doc.content);
  if (isVaultUri(doc.path)) {
    const { bookmarkId, relPath } = parseVaultUri(doc.path);
    await extVaultWrite(bookmarkId, relPath, content);
  } else {
    await cmd.writeTextFile({ path: doc.path, content });
  }
  const st = await statOrNull(doc.path);
  return {
    ...doc,
    content,
    savedContent: content,
    dirty: false,
    diskMtime: st ? st.mtime : null,
    diskSize: st ? st.size : null,
  };
}

export async function saveDocumentAs(doc: DocumentRecord, folder?: string | null): Promise<DocumentRecord | null> {
  if (!isDesktopRuntime()) {
    downloadText(doc.name, doc.content);
    return { ...doc, savedContent: doc.content, dirty: false };
  }
  const name = doc.name || UNTITLED_NAME;
  const target = await saveDialog({ defaultPath: suggestedSavePath(name, folder), filters: saveFiltersFor(name) });
  if (!target) return null;
  await cmd.writeTextFile({ path: target, content: doc.content });
  return documentFromText(target, doc.content);
}

export async function saveDocumentToExt(doc: DocumentRecord, bookmarkId: string, relPath: string): Promise<DocumentRecord> {
  const content = normalizeNewlines(doc.content);
  await extVaultWrite(bookmarkId, relPath, content);
  return {
    name: fileNameOf(relPath) || UNTITLED_NAME,
    path: vaultUri(bookmarkId, relPath),
    content,
    savedContent: content,
    dirty: false,
    diskMtime: null,
    diskSize: null,
  };
}

export async function openExternal(url: string): Promise<void> {
  if (isDesktopRuntime()) {
    await cmd.openExternal({ url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

export async function openHtmlInBrowser(path: string | null, content: string): Promise<void> {
  if (isDesktopRuntime()) {
    await cmd.openHtmlInBrowser({ path, content });
    return;
  }
  const url = URL.createObjectURL(new Blob([content], { type: "text/html" }));
  window.open(url, "_blank", "noopener,noreferrer");
}

/** The message a failed open shows: the error's own text, else the fixed sentence. */
export function failureMessage(e: unknown, fallback: string): string {
  return errorText(e, fallback);
}
