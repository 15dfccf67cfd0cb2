// "Convert to note": writes the note beside its pictures. When anything fails
// after pictures were stored, they are removed again, so a failed conversion
// leaves no stray files in the notes folder.
import { emailToMarkdown } from "./toMarkdown";
import { fileExtensionOf } from "./names";
import type { EmailAttachment, EmailMessage, SenderChecks } from "./types";

export type ConvertServices = {
  /** Stores picture bytes in a folder; gives the stored file's name. */
  saveImage: (destDir: string, data: { bytes: Uint8Array; ext: string }, stem: string) => Promise<string>;
  writeText: (path: string, content: string) => Promise<void>;
  removeFile: (path: string) => Promise<void>;
};

function folderOf(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return i < 0 ? "" : path.slice(0, i);
}

function nameOf(path: string): string {
  const i = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return path.slice(i + 1);
}

function sameFolder(a: string, b: string): boolean {
  const norm = (p: string) => p.replace(/\\/g, "/").toLowerCase();
  return norm(a) === norm(b);
}

/** The extension and stem a picture is stored under. */
export function pictureFileParts(a: Pick<EmailAttachment, "filename" | "mimeType">): { stem: string; ext: string } {
  let ext = fileExtensionOf(a.filename) ?? /\/([A-Za-z0-9.+-]+)$/.exec(a.mimeType)?.[1]?.toLowerCase() ?? "png";
  if (ext === "jpeg") ext = "jpg";
  const dot = a.filename.lastIndexOf(".");
  const stem = dot > 0 ? a.filename.slice(0, dot) : dot === 0 ? "" : a.filename;
  return { stem: stem || "email-image", ext };
}

export async function convertEmailToNote(
  email: EmailMessage,
  emailPath: string,
  notePath: string,
  sha256: string,
  auth: SenderChecks | null,
  services: ConvertServices,
): Promise<void> {
  const noteFolder = folderOf(notePath);
  const assets = `${noteFolder}/assets`;
  const stored: string[] = [];
  try {
    const text = await emailToMarkdown(email, {
      auth,
      sha256,
      original: sameFolder(noteFolder, folderOf(emailPath)) ? { link: nameOf(emailPath) } : { path: emailPath },
      saveImage: async (a) => {
        const { stem, ext } = pictureFileParts(a);
        const name = await services.saveImage(assets, { bytes: a.content, ext }, stem);
        stored.push(`${assets}/${name}`);
        return `assets/${name}`;
      },
    });
    await services.writeText(notePath, text);
  } catch (e) {
    for (const path of stored) await services.removeFile(path).catch(() => undefined);
    throw e;
  }
}
