// Draws a table cell's inline Markdown. Every piece of the note's text is set
// as text; only the element kinds come from the Markdown.
import { localFileUrl } from "../../host";
import { inlineSpans } from "./cellInline";
import { pictureRoot, resolveImagePath } from "../images/imagePaths";

const DIRECT_SOURCE = /^(https?:|data:|blob:|asset:|zudoze-app:)/i;

/** An image source as the page can load it, or null when it cannot be resolved. */
export function cellImageUrl(source: string, documentPath: string | null): string | null {
  if (DIRECT_SOURCE.test(source)) return source;
  if (!documentPath || documentPath.startsWith("zudoze-vault://")) return null;
  const path = resolveImagePath(source, documentPath);
  return path ? localFileUrl(path, pictureRoot(documentPath)) : null;
}

function missing(doc: Document, source: string, alt: string): HTMLElement {
  const span = doc.createElement("span");
  span.className = "cm-md-cellimg-missing";
  span.textContent = alt || source;
  span.title = source;
  return span;
}

function cellImage(doc: Document, source: string, alt: string, documentPath: string | null): HTMLElement {
  const url = cellImageUrl(source, documentPath);
  if (!url) return missing(doc, source, alt);
  const img = doc.createElement("img");
  img.className = "cm-md-cellimg";
  img.alt = alt;
  img.draggable = false;
  img.addEventListener("error", () => img.replaceWith(missing(doc, source, alt)), { once: true });
  img.src = url;
  return img;
}

const TAGS = { strong: ["strong", ""], em: ["em", ""], code: ["code", "cm-md-code"], link: ["span", "cm-md-link"], strike: ["span", "cm-md-strike"], mark: ["span", "cm-md-highlight"] } as const;

export function renderCellMarkdown(text: string, element: HTMLElement, documentPath: string | null): void {
  const doc = element.ownerDocument;
  const parts: Node[] = [];
  for (const t of inlineSpans(text)) {
    if (t.kind === "text") parts.push(doc.createTextNode(t.text));
    else if (t.kind === "image") parts.push(cellImage(doc, t.src!, t.alt ?? "", documentPath));
    else {
      const [tag, cls] = TAGS[t.kind];
      const el = doc.createElement(tag);
      if (cls) el.className = cls;
      el.textContent = t.text;
      parts.push(el);
    }
  }
  element.replaceChildren(...parts);
}
