// A message body made harmless: sanitised, turned into a self-contained
// document whose policy lets no script run and nothing load from the web
// until the user allows web pictures. The policy is the guard that holds even
// where the sanitiser misses a vector; the rewriting below makes sure the
// vectors we know of carry no web address in the first place.
import { bytesToBase64 } from "../../common/bytes";
import { escapeHtml } from "../../common/html";
import { markupNestsDeeperThan, markupText } from "./nesting";
import type { EmailBody, EmailMessage } from "./types";

export const BASE_STYLE =
  "html,body{margin:0;padding:0;overflow-y:hidden}body{padding:18px 24px;color:#1f1d1a;font:14.5px/1.7 system-ui,-apple-system,'Segoe UI','Leelawadee UI','Noto Sans Thai',sans-serif;word-wrap:break-word}img{max-width:100%;height:auto}pre.zudoze-plain{white-space:pre-wrap;font:inherit;margin:0}.zudoze-blocked{display:inline-block;border:1px dashed #c9c2b4;border-radius:4px;padding:0 6px;color:#8a8275;font-size:12px;line-height:1.6}body>:first-child{margin-top:0}";

const FORBID_TAGS = [
  "form", "input", "button", "textarea", "select", "option", "iframe", "frame", "frameset", "object", "embed", "base",
  "meta", "link", "script", "noscript", "template",
];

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
 * Removing one @import can join the text around it into another, so the
 * removal repeats until none is left.
 */
export function stripCssUrls(css: string, keepWebPictures = false): string {
  let noImport = css;
  for (let before = ""; before !== noImport; ) {
    before = noImport;
    noImport = noImport.replace(/@import[^;]*;?/gi, "");
  }
  if (keepWebPictures) return noImport;
  return noImport
    .replace(CSS_URL, (whole, _q: string, target: string) => (IS_DATA.test(target) ? whole : "none"))
    .replace(WEB_STRING, '""');
}

/**
 * The body frame runs no script, and WebKit then runs no event listener in
 * it either, not even the viewer's own: a click on a real link would navigate
 * the frame, or hand the address to the system, with nobody asking first. So
 * every form of link (a, an image map's area, an SVG link, a MathML element
 * with an address) keeps its address in LINK_ATTR and points, instead, at a
 * place of its own in the body (LINK_TARGET and a number). A left click or
 * Enter moves the frame there and nowhere else; a middle or right click
 * moves nothing. The viewer watches where the frame stands.
 */
export const LINK_ATTR = "data-zudoze-href";
export const LINK_TARGET = "#zudoze-link-";
// Written out in full: the body's relative addresses resolve against the
// viewer's page, and would load it into the frame.
const LINK_BASE = "about:srcdoc";
export const LINK_STYLE = `[${LINK_ATTR}]{color:#0b57d0;text-decoration:underline;cursor:pointer}[${LINK_ATTR}]:focus{outline:none}`;
const OWN_TARGET = /^about:srcdoc#zudoze-link-\d+$/;

const SVG_NS = "http://www.w3.org/2000/svg";
const MATHML_NS = "http://www.w3.org/1998/Math/MathML";
const ADDRESS_ATTRS = ["href", "xlink:href"];

function isLinkElement(el: Element): boolean {
  const name = el.localName;
  if (el.namespaceURI === MATHML_NS) return true;
  if (el.namespaceURI === SVG_NS) return name === "a";
  return name === "a" || name === "area";
}

function makeLinkInert(el: Element, number: number): void {
  let href: string | null = null;
  for (const attr of ADDRESS_ATTRS) {
    href ??= el.getAttribute(attr);
    el.removeAttribute(attr);
  }
  el.removeAttribute("target");
  if (href === null) return;
  el.setAttribute(LINK_ATTR, href);
  el.setAttribute("href", `${LINK_BASE}${LINK_TARGET}${number}`);
}

/**
 * What every element must look like once sanitised, whatever pass made it:
 * links inert, and no attribute that would load something without being a
 * picture the user can allow.
 */
function neutraliseElement(el: Element, remoteImages: boolean, finalPass: boolean, nextLink: () => number): void {
  if (isLinkElement(el)) {
    const own = el.hasAttribute(LINK_ATTR) && OWN_TARGET.test(el.getAttribute("href") ?? "") && !el.hasAttribute("xlink:href");
    if (!own && ADDRESS_ATTRS.some((a) => el.hasAttribute(a))) makeLinkInert(el, nextLink());
    el.removeAttribute("target");
  } else {
    // An SVG element's address points into the body (#id) or loads something.
    for (const attr of ADDRESS_ATTRS) {
      const v = el.getAttribute(attr);
      if (v !== null && !IS_DATA.test(v) && !v.startsWith("#")) el.removeAttribute(attr);
    }
  }
  el.removeAttribute("background");
  const name = el.localName;
  if (name === "source") {
    el.removeAttribute("srcset");
    if (!IS_DATA.test(el.getAttribute("src") ?? "")) el.removeAttribute("src");
  }
  if (name === "video" || name === "audio" || name === "track") {
    for (const attr of ["src", "poster"]) if (!IS_DATA.test(el.getAttribute(attr) ?? "")) el.removeAttribute(attr);
  }
  if (name === "img" && finalPass) {
    el.removeAttribute("srcset");
    const src = el.getAttribute("src");
    if (src !== null && !IS_DATA.test(src) && !(remoteImages && /^https?:/i.test(src))) {
      el.removeAttribute("src");
    }
  }
}

const PURIFY_OPTIONS = {
  WHOLE_DOCUMENT: true,
  RETURN_DOM: true as const,
  FORBID_TAGS,
  FORBID_ATTR: ["action", "formaction", "ping"],
  ALLOW_DATA_ATTR: false,
};

/**
 * A sanitiser of its own (the shared one serves other callers without these
 * rules) that rewrites style text before it judges it, so no rewrite can turn
 * text into markup behind its back.
 */
async function emailPurifier(remoteImages: boolean) {
  const { default: DOMPurify } = await import("dompurify");
  const purify = DOMPurify(window);
  // Pictures are looked at between the passes (counted, inline ones filled
  // in); by the final pass each one is a data address or an allowed web one.
  let finalPass = false;
  let links = 0;
  const nextLink = () => ++links;
  purify.addHook("uponSanitizeElement", (node) => {
    if ((node as Element).localName === "style") node.textContent = stripCssUrls(node.textContent ?? "", remoteImages);
  });
  purify.addHook("uponSanitizeAttribute", (node, data) => {
    if (data.attrName === "style") data.attrValue = stripCssUrls(data.attrValue, remoteImages);
    // A link's own place in the body, which the first pass gave it.
    if (finalPass && data.attrName === "href" && OWN_TARGET.test(data.attrValue) && node.hasAttribute(LINK_ATTR)) {
      data.forceKeepAttr = true;
    }
  });
  purify.addHook("afterSanitizeAttributes", (node) => neutraliseElement(node, remoteImages, finalPass, nextLink));
  return {
    first: (markup: string) => purify.sanitize(markup, PURIFY_OPTIONS) as unknown as HTMLElement,
    last: (markup: string) => {
      finalPass = true;
      return purify.sanitize(markup, { ...PURIFY_OPTIONS, ADD_ATTR: [LINK_ATTR] }) as unknown as HTMLElement;
    },
  };
}

export const TOO_DEEP_NOTICE = "This message's layout is nested too deeply to show. Here is its text.";

/** The body as the sanitiser gets it: markup nested beyond reason gives way to the message's text. */
function bodyMarkup(email: EmailMessage): string {
  if (email.html === null) return plainBodyHtml(email.text ?? "");
  if (!markupNestsDeeperThan(email.html)) return email.html;
  const notice = `<p class="zudoze-blocked">${escapeHtml(TOO_DEEP_NOTICE)}</p>`;
  return notice + plainBodyHtml(email.text?.trim() ? email.text : markupText(email.html));
}

export async function buildEmailBody(email: EmailMessage, options: { remoteImages: boolean }): Promise<EmailBody> {
  const purify = await emailPurifier(options.remoteImages);
  const input = bodyMarkup(email);
  const root = purify.first(input);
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
      }
    }
  }

  // Sanitised last: the finished body goes through the sanitiser once more,
  // so whatever the steps above did is judged as markup before it is shown.
  const final = purify.last(root.outerHTML);
  const head = final.querySelector("head");
  const body = final.querySelector("body");
  const html =
    "<!doctype html><html><head>" +
    `<meta http-equiv="Content-Security-Policy" content="${contentSecurityPolicy(options.remoteImages)}">` +
    `<meta charset="utf-8"><style>${BASE_STYLE}</style><style>${LINK_STYLE}</style>` +
    (head ? head.innerHTML : "") +
    "</head><body>" +
    (body ? body.innerHTML : final.innerHTML) +
    "</body></html>";
  return { html, remoteImages: remote };
}
