// A message body made harmless: sanitised, turned into a self-contained
// document whose policy lets no script run and nothing load from the web
// until the user allows web pictures. The policy is the guard that holds even
// where the sanitiser misses a vector; the rewriting below makes sure the
// vectors we know of carry no web address in the first place.
import { bytesToBase64 } from "../shared/bytes";
import type { EmailBody, EmailMessage } from "./types";

export const BASE_STYLE =
  "html,body{margin:0;padding:0;overflow-y:hidden}body{padding:18px 24px;color:#1f1d1a;font:14.5px/1.7 system-ui,-apple-system,'Segoe UI','Leelawadee UI','Noto Sans Thai',sans-serif;word-wrap:break-word}img{max-width:100%;height:auto}pre.zudoze-plain{white-space:pre-wrap;font:inherit;margin:0}.zudoze-blocked{display:inline-block;border:1px dashed #c9c2b4;border-radius:4px;padding:0 6px;color:#8a8275;font-size:12px;line-height:1.6}body>:first-child{margin-top:0}";

const FORBID_TAGS = [
  "form", "input", "button", "textarea", "select", "option", "iframe", "frame", "frameset", "object", "embed", "base",
  "meta", "link", "script", "noscript", "template",
];

function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}

const WEB_ADDRESS = /\bhttps?:\/\/[^\s<>"]*[^\s<>".,;:!?)\]]/g;

/** A plain-text body as HTML: escaped, web addresses linked, kept as written. */
export function plainBodyHtml(text: string): string {
  const linked = escapeHtml(text).replace(WEB_ADDRESS, (url) => `<a href="${url}">${url}</a>`);
  return `<pre class="zudoze-plain">${linked}</pre>`;
}

export function contentSecurityPolicy(remoteImages: boolean): string {
  return `default-src 'none'; img-src ${remoteImages ? "data: https: http:" : "data:"}; style-src 'unsafe-inline'; font-src data:`;
}

const IS_DATA = /^\s*data:/i;
const CSS_URL = /url\(\s*(['"]?)(.*?)\1\s*\)/gi;

const WEB_STRING = /(['"])\s*(?:https?:)?\/\/[^'"]*\1/gi;

/**
 * Style text that loads nothing: @import dropped (a message never needs
 * another style sheet), and unless web pictures are allowed, every url() that
 * is not a data address emptied, and quoted web addresses (image-set) blanked.
 */
export function stripCssUrls(css: string, keepWebPictures = false): string {
  const noImport = css.replace(/@import[^;]*;?/gi, "");
  if (keepWebPictures) return noImport;
  return noImport
    .replace(CSS_URL, (whole, _q: string, target: string) => (IS_DATA.test(target) ? whole : "none"))
    .replace(WEB_STRING, '""');
}

/** Addresses that would load something without being a picture the user can allow. */
function neutraliseOtherLoads(doc: Document, remoteImages: boolean): void {
  for (const el of Array.from(doc.querySelectorAll("[background]"))) el.removeAttribute("background");
  for (const el of Array.from(doc.querySelectorAll("source"))) {
    el.removeAttribute("srcset");
    if (!IS_DATA.test(el.getAttribute("src") ?? "")) el.removeAttribute("src");
  }
  for (const el of Array.from(doc.querySelectorAll("video, audio, track"))) {
    for (const attr of ["src", "poster"]) if (!IS_DATA.test(el.getAttribute(attr) ?? "")) el.removeAttribute(attr);
  }
  for (const el of Array.from(doc.querySelectorAll("image, use, feImage"))) {
    for (const attr of ["href", "xlink:href"]) {
      const v = el.getAttribute(attr);
      if (v !== null && !IS_DATA.test(v) && !v.startsWith("#")) el.removeAttribute(attr);
    }
  }
  for (const el of Array.from(doc.querySelectorAll("[style]"))) {
    el.setAttribute("style", stripCssUrls(el.getAttribute("style") ?? "", remoteImages));
  }
  for (const el of Array.from(doc.querySelectorAll("style"))) {
    el.textContent = stripCssUrls(el.textContent ?? "", remoteImages);
  }
}

/**
 * The body frame runs no script, and WebKit then runs no event listener in
 * it either, not even the viewer's own: a click on a real link would navigate
 * the frame with nobody asking first. So a link keeps its address in
 * LINK_ATTR and takes focus on a click (tabindex -1: never by Tab), and the
 * viewer watches which element of the frame holds the focus.
 */
export const LINK_ATTR = "data-zudoze-href";
export const LINK_STYLE = `a[${LINK_ATTR}]{color:#0b57d0;text-decoration:underline;cursor:pointer}a[${LINK_ATTR}]:focus{outline:none}`;

function makeLinkInert(a: Element): void {
  const href = a.getAttribute("href");
  if (href === null) return;
  a.removeAttribute("href");
  a.setAttribute(LINK_ATTR, href);
  a.setAttribute("tabindex", "-1");
}

export async function buildEmailBody(email: EmailMessage, options: { remoteImages: boolean }): Promise<EmailBody> {
  const { default: DOMPurify } = await import("dompurify");
  const input = email.html ?? plainBodyHtml(email.text ?? "");
  const root = DOMPurify.sanitize(input, {
    WHOLE_DOCUMENT: true,
    RETURN_DOM: true,
    FORBID_TAGS,
    FORBID_ATTR: ["action", "formaction", "ping"],
    ALLOW_DATA_ATTR: false,
  }) as HTMLElement;
  const doc = root.ownerDocument;

  const inlinePictures = new Map<string, string>();
  for (const a of email.attachments) {
    if (a.contentId && a.mimeType.toLowerCase().startsWith("image/") && a.content.length > 0) {
      inlinePictures.set(a.contentId.toLowerCase(), `data:${a.mimeType};base64,${bytesToBase64(a.content)}`);
    }
  }

  let remote = 0;
  for (const img of Array.from(root.querySelectorAll("img"))) {
    const src = img.getAttribute("src") ?? "";
    if (/^cid:/i.test(src)) {
      const id = src.slice(4).trim().replace(/^</, "").replace(/>$/, "").toLowerCase();
      const data = inlinePictures.get(id);
      if (data) img.setAttribute("src", data);
      else img.removeAttribute("src");
    } else if (/^https?:/i.test(src)) {
      remote++;
      if (!options.remoteImages) {
        const span = doc.createElement("span");
        span.className = "zudoze-blocked";
        span.title = "Web image not loaded";
        const alt = (img.getAttribute("alt") ?? "").trim();
        span.textContent = alt ? `Image: ${alt}` : "Image";
        img.replaceWith(span);
        continue;
      }
    } else if (src && !IS_DATA.test(src)) {
      // A relative or other address would resolve against the viewer's own page.
      img.removeAttribute("src");
    }
    img.removeAttribute("srcset");
  }
  for (const a of Array.from(root.querySelectorAll("a"))) {
    a.removeAttribute("target");
    makeLinkInert(a);
  }
  neutraliseOtherLoads(root as unknown as Document, options.remoteImages);

  const head = root.querySelector("head");
  const body = root.querySelector("body");
  const html =
    "<!doctype html><html><head>" +
    `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(options.remoteImages)}">` +
    `<meta charset="utf-8"><style>${BASE_STYLE}</style><style>${LINK_STYLE}</style>` +
    (head ? head.innerHTML : "") +
    "</head><body>" +
    (body ? body.innerHTML : root.innerHTML) +
    "</body></html>";
  return { html, remoteImages: remote };
}
