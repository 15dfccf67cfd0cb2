// The print document of a note: Markdown (or an HTML file's body, or plain
// text) as one self-contained HTML page in the export fonts and the colours
// of the current theme. PDF and printing both start from it.
import { escapeHtml } from "../common/html";
import { localImageUrl, resolveImagePath } from "../editor";
import { replaceMermaidBlocks } from "./diagrams";
import { convertMarkdown } from "./markdownThreads";
import { FLOW_MARK_CSS, markPdfFlow } from "./pdfFlowMarks";
import { markPdfLinks } from "./pdfLinks";
import { markExportLists, pdfFontStacks, type FontStacks } from "./typography";
import { webPictureDataUrl } from "./webPictures";

export type SourceKind = "markdown" | "html" | "text";

export const PDF_STYLE_OPTIONS = [{ key: "live", label: "Live (match the editor)" }] as const;

const THEME_COLOURS = {
  text: ["--text", "#1f2328"],
  heading: ["--heading", "#0a3069"],
  accent: ["--accent", "#0969da"],
  border: ["--border", "#d0d7de"],
  surface: ["--surface", "#f6f8fa"],
  codeBg: ["--code-bg", "#eff1f3"],
  codeText: ["--code-text", "#cf222e"],
  codeblockBg: ["--codeblock-bg", "#f6f8fa"],
  codeBorder: ["--code-border", "#d0d7de"],
  quoteText: ["--quote-text", "#57606a"],
  tableStripe: ["--table-stripe", "#f6f8fa"],
} as const;

export type PrintColours = Record<keyof typeof THEME_COLOURS, string>;

export function themePrintColours(): PrintColours {
  let style: CSSStyleDeclaration | null;
  try {
    style = getComputedStyle(document.documentElement);
  } catch {
    style = null;
  }
  const out = {} as PrintColours;
  for (const [role, [prop, fallback]] of Object.entries(THEME_COLOURS) as [keyof PrintColours, readonly [string, string]][]) {
    let v: string;
    try {
      v = style?.getPropertyValue(prop).trim() ?? "";
    } catch {
      v = "";
    }
    out[role] = v || fallback;
  }
  return out;
}

export function printCss(fonts: FontStacks, c: PrintColours): string {
  const { bodyStack: body, monoStack: mono } = fonts;
  const d = ".doc";
  return `@page{size:A4;margin:18mm}
*{box-sizing:border-box}
html,body{margin:0;padding:0}
${d}{word-wrap:break-word}
${d} h1,${d} h2,${d} h3,${d} h4,${d} h5,${d} h6{break-after:avoid;break-inside:avoid}
${d} .doc-keep{break-inside:avoid}
${d} img{max-width:100%;height:auto;break-inside:avoid}
${d} .doc-mermaid{margin:1em 0;text-align:center;break-inside:avoid}
${d} .doc-mermaid svg{max-width:100%;height:auto}
${d} pre{overflow:auto;white-space:pre-wrap;word-break:break-word;break-inside:avoid;padding:0.9em 1em;border-radius:6px}
${d} pre code{background:none;padding:0;font-size:0.92em}
${d} pre.plaintext{background:none;border:none;padding:0;border-radius:0;font-family:${mono};font-size:0.92em;break-inside:auto}
${d} table{border-collapse:collapse;width:auto;max-width:100%;margin:0.8em 0;break-inside:avoid}
${d} th,${d} td{padding:0.4em 0.7em;text-align:left;overflow-wrap:anywhere;word-break:break-word;hyphens:none}
${d} td code,${d} th code{white-space:normal}
${d} table.doc-wide{table-layout:fixed;width:100%;font-size:0.82em}
${d} table.doc-wide th,${d} table.doc-wide td{padding:0.25em 0.25em}
${d} ul,${d} ol{padding-left:1.6em;margin:0.5em 0}
${d} li{margin:0.2em 0}
${d} li.task-list-item{list-style:none;margin-left:-1.3em}
${d} li.task-list-item > ul,${d} li.task-list-item > ol{margin-left:1.3em}
${d} li.task-list-item input{margin-right:0.5em}
${d} > ol.doc-num,${d} > ul.doc-bul,${d} > .doc-keep > ol.doc-num,${d} > .doc-keep > ul.doc-bul,${d} > .doc-run > ol.doc-num,${d} > .doc-run > ul.doc-bul,${d} > .doc-run > .doc-keep > ol.doc-num,${d} > .doc-run > .doc-keep > ul.doc-bul{margin-left:6pt}
${d} ol.doc-num{list-style:none;padding-left:var(--hang,1.6em)}
${d} ul.doc-bul{list-style:none;padding-left:0.9em}
${d} ol.doc-num > li,${d} ul.doc-bul > li{position:relative}
${d} ol.doc-num > li::before{content:attr(data-num);position:absolute;top:0;left:calc(-1 * var(--hang,1.6em));white-space:nowrap;font-variant-numeric:tabular-nums}
${d} ul.doc-bul > li:not(.task-list-item)::before{content:"•";position:absolute;top:0;left:-0.9em}
${d} ul.doc-bul ul.doc-bul > li:not(.task-list-item)::before{content:"◦"}
${d} ul.doc-bul ul.doc-bul ul.doc-bul > li:not(.task-list-item)::before{content:"▪"}
${d} ul.doc-bul ul.doc-bul ul.doc-bul ul.doc-bul > li:not(.task-list-item)::before{content:"•"}
${d} ul.doc-bul > li.task-list-item{margin-left:-0.9em}
${d} ul.doc-bul > li.task-list-item > ul,${d} ul.doc-bul > li.task-list-item > ol{margin-left:0.9em}
${d} p{margin:0.6em 0}
${d} hr{border:none;margin:1.5em 0}
${d}{font-family:${body};font-size:11.5pt;line-height:1.65;color:${c.text}}
${d} h1,${d} h2,${d} h3,${d} h4,${d} h5,${d} h6{color:${c.heading};font-family:${body};font-weight:800;line-height:1.25;margin:1.3em 0 0.45em}
${d} h1{font-size:1.9em}
${d} h2{font-size:1.55em}
${d} h3{font-size:1.3em}
${d} h4,${d} h5,${d} h6{font-size:1.08em}
${d} a{color:${c.accent};text-decoration:underline}
${d} code{font-family:${mono};font-size:0.9em;background:${c.codeBg};color:${c.codeText};padding:0.12em 0.35em;border-radius:4px}
${d} pre{background:${c.codeblockBg};border:1px solid ${c.codeBorder}}
${d} pre code{color:${c.text}}
${d} blockquote{border-left:3px solid ${c.accent};color:${c.quoteText};font-style:italic;padding:0.1em 0 0.1em 12px;margin:0.8em 0}
${d} th,${d} td{border:1px solid ${c.border}}
${d} th{background:${c.surface};font-weight:600}
${d} tbody tr:nth-child(even) td{background:${c.tableStripe}}
${d} hr{border-top:1px solid ${c.border}}
`;
}

const REMOTE_OR_DATA = /^(data:|https?:)/i;

async function dataUrlOf(url: string): Promise<string> {
  const res = await fetch(url);
  if (!res.ok) throw new Error(String(res.status));
  const blob = await res.blob();
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });
}

/** Local pictures become data URLs so the document needs nothing beside it; remote ones stay remote. */
export async function inlineLocalImages(html: string, notePath: string | null): Promise<string> {
  const doc = new DOMParser().parseFromString(html, "text/html");
  await inlineLocalImagesIn(doc.body, notePath);
  return doc.body.innerHTML;
}

async function inlineLocalImagesIn(root: Element, notePath: string | null): Promise<void> {
  await Promise.all(
    Array.from(root.querySelectorAll("img")).map(async (img) => {
      const src = img.getAttribute("src") ?? "";
      if (!src || REMOTE_OR_DATA.test(src)) return;
      try {
        const url = await localImageUrl(src, notePath);
        if (!url) return;
        img.setAttribute("src", await dataUrlOf(url));
      } catch {
        // An unreadable picture keeps its reference as written.
      }
    }),
  );
}

/**
 * Web pictures are fetched once and travel inside the document: a long
 * document is laid out by several views, which must all see the same bytes.
 * One that does not answer with a picture loses its source (its alt text stays).
 */
export async function inlineWebImages(root: Element): Promise<void> {
  const fetched = new Map<string, Promise<string | null>>();
  await Promise.all(
    Array.from(root.querySelectorAll("img")).map(async (img) => {
      img.removeAttribute("srcset");
      const src = img.getAttribute("src") ?? "";
      if (!/^https?:/i.test(src)) return;
      if (!fetched.has(src)) fetched.set(src, webPictureDataUrl(src));
      const data = await fetched.get(src)!;
      if (data) img.setAttribute("src", data);
      else img.removeAttribute("src");
    }),
  );
}

/**
 * Local pictures become "pic/<i>", read beside the document by the native PDF
 * view, which is given their sources as the note writes them (in this order)
 * and resolves them itself. A local picture the note may not reach loses its
 * source: in that view it could only ever name another picture.
 */
export function referLocalImages(root: Element, notePath: string | null): string[] {
  const sources: string[] = [];
  const index = new Map<string, number>();
  for (const img of Array.from(root.querySelectorAll("img"))) {
    const src = img.getAttribute("src") ?? "";
    if (!src || REMOTE_OR_DATA.test(src)) continue;
    if (!notePath || !resolveImagePath(src, notePath)) {
      img.removeAttribute("src");
      continue;
    }
    let i = index.get(src);
    if (i === undefined) {
      i = sources.push(src) - 1;
      index.set(src, i);
    }
    img.setAttribute("src", `pic/${i}`);
  }
  return sources;
}

// Nothing a note brings may run or call out from the document that prints it:
// scripts, event attributes, frames, plug-ins, forms, style sheets from
// elsewhere and redirects go. Diagrams are already drawn by then.
const FORBID_TAGS = ["script", "noscript", "template", "iframe", "frame", "frameset", "object", "embed", "base", "meta", "link", "form", "button", "textarea", "select", "portal"];

// Schemes a link or picture of the converter's own may keep; any other (a
// script's, a file's) loses the attribute, as the sanitiser would take it.
// Pictures may be data as well.
const SAFE_SCHEMES = new Set(["http", "https", "ftp", "ftps", "mailto", "tel", "callto", "sms", "cid", "xmpp", "matrix"]);

function safeUrl(value: string, picture: boolean): boolean {
  // Browsers skip spaces and control characters when they read a URL's scheme.
  const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(value.replace(/[\s\p{Cc}\p{Cf}\u180e\u2000-\u2029]/gu, ""));
  if (!scheme) return true;
  const name = scheme[1].toLowerCase();
  return SAFE_SCHEMES.has(name) || (picture && name === "data");
}

/**
 * The body of HTML the Markdown converter wrote from a note that held no raw
 * HTML: only the converter's own elements and attributes, the note's text
 * escaped. What the sanitiser would still take out of it is a link or
 * picture address with a scheme that runs or reads something, which goes
 * here too. A second parse and walk of a long note by the sanitiser cost
 * seconds.
 */
export function convertedBody(html: string): Element {
  const body = new DOMParser().parseFromString(html, "text/html").body;
  for (const el of Array.from(body.querySelectorAll("[href], [src]"))) {
    for (const name of ["href", "src"]) {
      const value = el.getAttribute(name);
      if (value !== null && !safeUrl(value, name === "src" && el.localName === "img")) el.removeAttribute(name);
    }
  }
  return body;
}

export async function sanitisedBody(html: string): Promise<Element> {
  const { default: DOMPurify } = await import("dompurify");
  const body = DOMPurify.sanitize(html, {
    USE_PROFILES: { html: true, svg: true, svgFilters: true },
    FORBID_TAGS,
    FORBID_ATTR: ["action", "formaction", "ping", "srcdoc"],
    RETURN_DOM: true,
  });
  return body ?? document.createElement("body");
}

/**
 * Each heading goes into one block with what follows it, so a page never ends
 * on a heading: the print engine keeps a block whole but does not honour
 * "break-after: avoid".
 */
export function keepHeadingsWithNext(html: string): string {
  const doc = new DOMParser().parseFromString(html, "text/html");
  keepHeadingsTogether(doc.body);
  return doc.body.innerHTML;
}

function keepHeadingsTogether(root: Element) {
  const doc = root.ownerDocument;
  const headings = Array.from(root.children).filter((el) => /^H[1-6]$/.test(el.tagName));
  for (const heading of headings) {
    if (heading.parentElement !== root) continue; // already taken by the heading before it
    const group = [heading];
    let next = heading.nextElementSibling;
    // A run of headings stays together with the first block after them.
    while (next && /^H[1-6]$/.test(next.tagName)) {
      group.push(next);
      next = next.nextElementSibling;
    }
    if (next) group.push(next);
    const keep = doc.createElement("div");
    keep.className = "doc-keep";
    heading.before(keep);
    keep.append(...group);
  }
}

/**
 * Nobody can open a folded block on paper: each <details> prints as a plain
 * block whose summary is a bold line above its content.
 */
export function unfoldDetails(root: Element): void {
  const doc = root.ownerDocument;
  for (const details of Array.from(root.querySelectorAll("details")).reverse()) {
    const block = doc.createElement("div");
    block.className = "doc-details";
    for (const child of Array.from(details.childNodes)) {
      if (child instanceof Element && child.tagName === "SUMMARY") {
        const line = doc.createElement("p");
        line.className = "doc-summary";
        const strong = doc.createElement("strong");
        strong.append(...Array.from(child.childNodes));
        line.append(strong);
        block.append(line);
      } else block.append(child);
    }
    details.replaceWith(block);
  }
}

// About this many characters of body text fit across the page; a table whose
// rows hold more is set to the page's width in a smaller size, its columns
// shared out by how much text they hold, so no column falls off the edge.
const PAGE_CHARS = 85;
const COLUMN_CHARS = { min: 4, max: 14 };

export function fitWideTables(root: Element) {
  for (const table of Array.from(root.querySelectorAll("table"))) {
    const widths: number[] = [];
    for (const row of Array.from(table.querySelectorAll("tr")))
      Array.from(row.children).forEach((cell, i) => {
        const longest = Math.max(...(cell.textContent ?? "").split(/\s+/).map((w) => w.length), 0);
        const chars = Math.max(longest, Math.min((cell.textContent ?? "").length, COLUMN_CHARS.max));
        widths[i] = Math.max(widths[i] ?? 0, chars);
      });
    if (widths.reduce((a, w) => a + w + 2, 0) <= PAGE_CHARS) continue;
    // Four characters more each for the cell's padding and bold headers.
    const shares = widths.map((w) => Math.min(COLUMN_CHARS.max, Math.max(COLUMN_CHARS.min, w)) + 4);
    const total = shares.reduce((a, w) => a + w, 0);
    const group = root.ownerDocument.createElement("colgroup");
    for (const share of shares) {
      const col = root.ownerDocument.createElement("col");
      col.setAttribute("style", `width:${((share / total) * 100).toFixed(2)}%`);
      group.append(col);
    }
    table.prepend(group);
    table.classList.add("doc-wide");
  }
}

// The print engine paints each page by going through every block of the
// document's top level: a long note's ten thousand blocks, for each of its
// thousand pages, were a third of the print's time. In runs of plain blocks
// (no box, no margin or break of their own, so the layout and the pages stay
// as they were) it passes over a run at once where the page does not reach.
const RUN_FROM = 256;

/** Puts the top-level blocks of a long document in runs of about the square root of their number. */
export function groupTopLevel(root: Element): void {
  const blocks = Array.from(root.children);
  if (blocks.length < RUN_FROM) return;
  const size = Math.ceil(Math.sqrt(blocks.length));
  for (let i = 0; i < blocks.length; i += size) {
    const run = root.ownerDocument.createElement("div");
    run.className = "doc-run";
    blocks[i].before(run);
    run.append(...blocks.slice(i, i + size));
  }
}

// Stages of the build on the page's performance timeline, for the export bench.
function mark(name: string) {
  globalThis.performance?.mark?.(`print document: ${name}`);
}

const PRINT_ONLY_CSS = "@media screen{.doc{display:none}}\n";

/** How local pictures travel: inside the document as data URLs, or referred to and listed for the native PDF view. */
export type PictureMode = "inline" | "refer";

type Body = { body: string; pictures: string[]; links: string[] };

async function bodyHtml(text: string, path: string | null, kind: SourceKind, mode: PictureMode): Promise<Body> {
  if (kind === "text") return { body: `<pre class="plaintext">${escapeHtml(text)}</pre>`, pictures: [], links: [] };
  let html: string;
  let trusted = false;
  if (kind === "html") html = new DOMParser().parseFromString(text, "text/html").body.innerHTML;
  else {
    const converted = await convertMarkdown(text);
    html = await replaceMermaidBlocks(converted.html);
    // A drawn diagram is markup the converter did not write.
    trusted = !converted.raw && html === converted.html;
  }
  mark("markdown converted");
  // One document from here on: the note's markup is cleaned first, then only
  // our own nodes and attributes are added (list labels, heading blocks, the
  // pictures' sources), and it is written out once.
  const body = trusted ? convertedBody(html) : await sanitisedBody(html);
  mark(trusted ? "parsed (no raw HTML)" : "sanitised");
  unfoldDetails(body);
  if (kind === "markdown") {
    markExportLists(body);
    keepHeadingsTogether(body);
  }
  fitWideTables(body);
  groupTopLevel(body);
  let pictures: string[] = [];
  let links: string[] = [];
  if (mode === "refer") {
    pictures = referLocalImages(body, path);
    await inlineWebImages(body);
    // Only the native PDF view reads the marks: links, and the check that
    // the views printing a long document paginated alike.
    links = markPdfLinks(body);
    markPdfFlow(body);
    mark("marked");
  }
  else await inlineLocalImagesIn(body, path);
  const out = body.innerHTML;
  mark("written out");
  return { body: out, pictures, links };
}

export async function buildPrintHtml(
  text: string,
  path: string | null,
  title: string,
  _style = "live",
  kind: SourceKind = "markdown",
): Promise<string> {
  return (await buildPrintDocument(text, path, title, kind, "inline")).html;
}

/** The print document and, when pictures are referred to, their sources and where its links lead, by number. */
export async function buildPrintDocument(
  text: string,
  path: string | null,
  title: string,
  kind: SourceKind,
  mode: PictureMode,
): Promise<{ html: string; pictures: string[]; links: string[] }> {
  const { body, pictures, links } = await bodyHtml(text, path, kind, mode);
  // The native PDF view only prints: a long document laid out for its screen
  // first would cost seconds for nothing.
  const css = printCss(pdfFontStacks(), themePrintColours()) + (mode === "refer" ? PRINT_ONLY_CSS + FLOW_MARK_CSS : "");
  const html = `<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>${escapeHtml(title || "Document")}</title><style>${css}</style></head>
<body><main class="doc">${body}</main></body></html>`;
  return { html, pictures, links };
}
