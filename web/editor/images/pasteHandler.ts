// The paste into a note or an HTML file: web content becomes Markdown with its
// pictures saved beside the note, a copied picture becomes a file (or a data
// URI while the note has no file), and an HTML file keeps its pictures inside
// itself up to a size limit. Everything else is left to the editor.
import type { EditorView } from "@codemirror/view";
import { editorKindForPath, isHtmlPath } from "../../common/fileTypes";
import { htmlToMarkdown } from "../../common/htmlToMarkdown";
import { imageRefs } from "./embeddedImages";
import { imageDataUri, imageFolder } from "./imagePaths";
import { anchorSelection, insertAtAnchor } from "./pasteAnchor";
import {
  blobToImageData,
  classifyHtml,
  fetchImageData,
  firstImageSrc,
  hostClipboardImage,
  localizeImages,
  saveImage,
  type ImageData,
} from "./pasteImages";

/** What a paste lands in: a tab's document or the open Knowledge Base entry. */
export type PasteTarget = {
  path: string | null;
  name: string;
  /** The tab it belongs to (null for a Knowledge Base entry). */
  tabId: string | null;
  /** The Knowledge Base folder, for an entry that has no path yet. */
  kbFolder?: string | null;
};

export type PasteDeps = {
  target(): PasteTarget | null;
  settings(): { pasteWebAsMarkdown: boolean; htmlImageMaxMB: number };
  setStatus(text: string): void;
  /** Web pictures of content pasted into a note without a file, fetched at its first save. */
  rememberRemoteImages(tabId: string, urls: readonly string[]): void;
};

export function imageFolderFor(target: PasteTarget): string | null {
  if (target.path) return imageFolder(target.path);
  if (target.tabId === null && target.kbFolder) return `${target.kbFolder.replace(/[/\\]+$/, "")}/assets`;
  return null;
}

function isEmptyTransfer(data: DataTransfer): boolean {
  return (data.types?.length ?? 0) === 0 && (data.items?.length ?? 0) === 0 && (data.files?.length ?? 0) === 0;
}

function clipboardImage(data: DataTransfer): File | null {
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind === "file" && item.type.startsWith("image/")) {
      const f = item.getAsFile();
      if (f) return f;
    }
  }
  return Array.from(data.files ?? []).find((f) => f.type.startsWith("image/")) ?? null;
}

const message = (e: unknown, fallback: string) =>
  e instanceof Error && e.message ? e.message : typeof e === "string" && e ? e : fallback;

export function createPasteHandler(deps: PasteDeps): (event: ClipboardEvent, view: EditorView) => boolean {
  return (event, view) => {
    const data = event.clipboardData;
    const target = deps.target();
    if (!data || !target) return false;
    const kindPath = target.path ?? target.name;
    const html = isHtmlPath(kindPath);
    if (!html && editorKindForPath(kindPath) !== "markdown") return false;
    const markup = data.getData("text/html");
    const cls = classifyHtml(markup);
    const file = clipboardImage(data);
    // WebKitGTK gives the page an empty paste for a picture copied in another
    // program; the host reads it from the desktop clipboard instead.
    const fromHost = isEmptyTransfer(data);
    const imagePaste = file !== null || cls === "imageOnly" || fromHost;
    if (!imagePaste && cls === "none") return false;
    const settings = deps.settings();
    if (!html && !imagePaste && !(settings.pasteWebAsMarkdown && cls === "rich")) return false;

    event.preventDefault();
    const anchor = anchorSelection(view);
    const folder = imageFolderFor(target);
    const readImage = (): Promise<ImageData | null> =>
      file
        ? blobToImageData(file).catch(() => null)
        : fromHost
          ? hostClipboardImage()
          : fetchImageData(firstImageSrc(markup) ?? "");
    const insert = (text: string) => insertAtAnchor(view, anchor.place(), text);
    const work = html
      ? pasteIntoHtml({ markup, imagePaste, readImage, insert, fromHost, limitMB: settings.htmlImageMaxMB, deps })
      : pasteIntoMarkdown({ markup, imagePaste, readImage, insert, fromHost, folder, target, deps });
    void work.finally(() => anchor.release());
    return true;
  };
}

type Job = {
  markup: string;
  imagePaste: boolean;
  readImage: () => Promise<ImageData | null>;
  insert: (text: string) => void;
  /** The event carried nothing, so the picture was asked of the host's clipboard. */
  fromHost: boolean;
  deps: PasteDeps;
};

async function pasteIntoMarkdown(job: Job & { folder: string | null; target: PasteTarget }): Promise<void> {
  const { deps, folder, target } = job;
  try {
    if (!job.imagePaste) {
      let markdown = htmlToMarkdown(job.markup);
      let status = "Pasted web content as Markdown";
      if (folder) {
        const r = await localizeImages(markdown, folder);
        markdown = r.markdown;
        if (r.saved > 0 || r.failed > 0)
          status = `Pasted web content, ${r.saved} image(s) saved${r.failed > 0 ? `, ${r.failed} failed` : ""}`;
      } else {
        const remote = imageRefs(markdown)
          .map((r) => r.url)
          .filter((u) => /^https?:\/\//i.test(u));
        if (remote.length > 0) {
          if (target.tabId) deps.rememberRemoteImages(target.tabId, remote);
          status = "Pasted as Markdown. Its pictures are downloaded when you save the note";
        }
      }
      job.insert(markdown);
      deps.setStatus(status);
      return;
    }
    const image = await job.readImage();
    if (!image) return deps.setStatus(job.fromHost ? "Nothing to paste" : "Could not read the pasted image");
    if (!folder) {
      job.insert(`![](${imageDataUri(image)})`);
      return deps.setStatus("Image embedded. It moves to ./assets when you save");
    }
    let name: string;
    try {
      name = await saveImage(folder, image, "pasted");
    } catch (e) {
      return deps.setStatus(`Could not save the pasted image: ${message(e, "unknown error")}`);
    }
    job.insert(`![](assets/${name})`);
    deps.setStatus("Pasted image into ./assets");
  } catch (e) {
    deps.setStatus(message(e, "Paste failed"));
  }
}

async function pasteIntoHtml(job: Job & { limitMB: number }): Promise<void> {
  const { deps } = job;
  const limit = job.limitMB * 1024 * 1024;
  try {
    if (job.imagePaste) {
      const image = await job.readImage();
      if (!image) return deps.setStatus(job.fromHost ? "Nothing to paste" : "Could not read the pasted image");
      if (image.bytes > limit)
        return deps.setStatus(`Image too large to embed (> ${job.limitMB} MB). Raise the limit in Settings, Paste`);
      job.insert(`<img src="${imageDataUri(image)}" alt="" />`);
      return deps.setStatus("Embedded image (base64)");
    }
    // The file is opened outside the sandbox later, so scripts and handlers go now.
    const { default: DOMPurify } = await import("dompurify");
    const clean = DOMPurify.sanitize(job.markup);
    const doc = new DOMParser().parseFromString(`<body>${clean}</body>`, "text/html");
    let embedded = 0;
    let kept = 0;
    for (const img of Array.from(doc.querySelectorAll("img"))) {
      const src = img.getAttribute("src");
      if (!src || /^data:/i.test(src)) continue;
      const data = await fetchImageData(src);
      if (!data || data.bytes > limit) {
        kept++;
        continue;
      }
      img.setAttribute("src", imageDataUri(data));
      embedded++;
    }
    const out = doc.body.innerHTML.trim();
    if (out === "") return deps.setStatus("Nothing to paste");
    job.insert(out);
    deps.setStatus(`Pasted HTML, ${embedded} image(s) embedded${kept > 0 ? `, ${kept} kept as URL` : ""}`);
  } catch (e) {
    deps.setStatus(message(e, "Paste failed"));
  }
}
