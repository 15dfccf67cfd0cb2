// A picture renamed in the sidebar: the notes beside it that show it, and their
// links made to point at the new name. Only the file's name changes, so each
// link keeps its own way of reaching the folder ("assets/", "./", "../").
import { applyReplacements, type Replacement } from "./embeddedImages";
import { imageRefs } from "./imageRefs";
import { resolveImagePath, samePath } from "./imagePaths";
import { linkDestination } from "./pasteImages";

const PICTURE = /\.(png|jpe?g|gif|webp|svg|bmp|avif|ico)$/i;

export const isPictureName = (name: string) => PICTURE.test(name);

/** The folders whose notes may show a picture: its own, and the one above an "assets" folder. */
export function noteFoldersFor(picturePath: string): string[] {
  const p = picturePath.replace(/\\/g, "/");
  const folder = p.slice(0, Math.max(0, p.lastIndexOf("/")));
  const name = folder.slice(folder.lastIndexOf("/") + 1);
  const above = folder.slice(0, Math.max(0, folder.lastIndexOf("/")));
  return name.toLowerCase() === "assets" && above ? [folder, above] : [folder];
}

/**
 * The note's text with its links to `oldPath` pointing at `newPath` (both in
 * the same folder), and how many links changed; the text is returned as it
 * was when none do.
 */
export function relinkPicture(markdown: string, notePath: string, oldPath: string, newPath: string): { text: string; count: number } {
  const newName = newPath.replace(/\\/g, "/").replace(/^.*\//, "");
  const replacements: Replacement[] = [];
  for (const ref of imageRefs(markdown)) {
    const resolved = resolveImagePath(ref.url, notePath);
    if (!resolved || !samePath(resolved, oldPath)) continue;
    const slash = ref.url.replace(/\\/g, "/").lastIndexOf("/");
    const target = ref.url.slice(0, slash + 1) + newName;
    const bracketed = markdown[ref.from - 1] === "<" && markdown[ref.to] === ">";
    replacements.push(
      bracketed ? { from: ref.from - 1, to: ref.to + 1, insert: linkDestination(target) } : { from: ref.from, to: ref.to, insert: linkDestination(target) },
    );
  }
  return replacements.length === 0 ? { text: markdown, count: 0 } : { text: applyReplacements(markdown, replacements), count: replacements.length };
}
