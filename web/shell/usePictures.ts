// Pictures brought into notes: the paste handler every editor gets, pictures
// dropped on the window, and the step after a save that turns a note's
// embedded and remembered web pictures into files beside it (or copies its
// pictures when it is saved under another folder).
import { useCallback, useMemo, useRef } from "react";
import {
  applyReplacements,
  copyImagesForMove,
  createPasteHandler,
  editorKindForPath,
  extractEmbeddedImages,
  imageDataUri,
  imageFolderFor,
  isHtmlPath,
  saveImage,
  type ImageRewrite,
  type MarkdownEditorHandle,
  type PasteHandler,
  type PasteTarget,
} from "../editor";
import { bytesToBase64 } from "../common/bytes";
import { fetchLocalFile } from "../host";
import { isVaultUri } from "../files";
import { loadCaptureSettings } from "../common/settings";

export type PictureDeps = {
  /** The open Knowledge Base entry while its page shows, else the active tab. */
  target: () => (PasteTarget & { editor: MarkdownEditorHandle | null }) | null;
  editorFor: (tabId: string) => MarkdownEditorHandle | null;
  setStatus: (text: string) => void;
};

export type Pictures = {
  onPaste: PasteHandler;
  insertDroppedImages: (paths: readonly string[]) => Promise<void>;
  /**
   * After a Markdown note was saved: moves its pictures into files and gives
   * the text to save again with the note for the status, or null text when
   * nothing changed.
   */
  afterSave: (tabId: string, oldPath: string | null, saved: { path: string; content: string }) => Promise<{ text: string | null; note: string }>;
};

export function usePictures(deps: PictureDeps): Pictures {
  const latest = useRef(deps);
  latest.current = deps;
  const pendingRemote = useRef(new Map<string, Set<string>>());

  const onPaste = useMemo(
    () =>
      createPasteHandler({
        target: () => latest.current.target(),
        settings: () => loadCaptureSettings(),
        setStatus: (text) => latest.current.setStatus(text),
        rememberRemoteImages: (tabId, urls) => {
          const set = pendingRemote.current.get(tabId) ?? new Set<string>();
          for (const u of urls) set.add(u);
          pendingRemote.current.set(tabId, set);
        },
      }),
    [],
  );

  const insertDroppedImages = useCallback(async (paths: readonly string[]) => {
    const { target: getTarget, setStatus } = latest.current;
    const target = getTarget();
    if (!target || !target.editor) return;
    const kindPath = target.path ?? target.name;
    if (isHtmlPath(kindPath) || editorKindForPath(kindPath) !== "markdown") return;
    const folder = imageFolderFor(target);
    const lines: string[] = [];
    let failed = 0;
    for (const path of paths) {
      try {
        const bytes = await fetchLocalFile(path);
        let ext = /\.([a-z0-9]+)$/i.exec(path)?.[1]?.toLowerCase() ?? "png";
        if (ext === "jpeg") ext = "jpg";
        const picture = { base64: bytesToBase64(bytes), ext, bytes: bytes.length };
        lines.push(folder ? `![](assets/${await saveImage(folder, picture, "img")})` : `![](${imageDataUri(picture)})`);
      } catch {
        failed++;
      }
    }
    if (lines.length > 0) target.editor.insertText(lines.join("\n"));
    if (lines.length > 0 || failed > 0)
      setStatus(
        `Added ${lines.length} image(s) ${folder ? "to ./assets" : "(embedded until you save)"}${failed > 0 ? `, ${failed} could not be read` : ""}`,
      );
  }, []);

  const afterSave = useCallback(
    async (tabId: string, oldPath: string | null, saved: { path: string; content: string }) => {
      if (editorKindForPath(saved.path) !== "markdown" || isVaultUri(saved.path) || (oldPath !== null && isVaultUri(oldPath)))
        return { text: null, note: "" };
      const verb = oldPath ? "copied" : "saved";
      let rewrite: ImageRewrite;
      try {
        if (oldPath) rewrite = await copyImagesForMove(saved.content, oldPath, saved.path);
        else {
          const extra = pendingRemote.current.get(tabId);
          pendingRemote.current.delete(tabId);
          rewrite = await extractEmbeddedImages(saved.content, saved.path, extra);
        }
      } catch (e) {
        return { text: null, note: `. Images not ${verb}: ${e instanceof Error ? e.message : String(e)}` };
      }
      const failedNote = rewrite.failed > 0 ? `${rewrite.failed} image(s) could not be ${verb}` : "";
      if (rewrite.replacements.length === 0) return { text: null, note: failedNote ? `. ${failedNote}` : "" };
      const text = applyReplacements(saved.content, rewrite.replacements);
      latest.current.editorFor(tabId)?.replaceRanges(rewrite.replacements, saved.content);
      return {
        text,
        note: `. ${rewrite.done} image(s) ${verb} to ./assets${rewrite.failed > 0 ? `, ${rewrite.failed} could not be ${verb}` : ""}`,
      };
    },
    [],
  );

  return { onPaste, insertDroppedImages, afterSave };
}
