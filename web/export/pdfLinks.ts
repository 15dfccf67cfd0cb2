// Links in the native PDF. The print engine writes no link annotations, so the
// document marks each link, and each place a link leads to, with a fill no
// eye sees (alpha 1/255) whose colour names it: red plus green times 256 its
// number, blue its kind. The native side finds those fills on the printed
// pages and lays a link over each, leading where the list sent with the
// document says: a web or mail address, or "#" and a place's number.
import { headingSlug } from "../editor";

export const LINK_BLUE = 0x4c;
export const PLACE_BLUE = 0x54;
const MAX_MARKS = 65536;
const OPENABLE = /^(https?:\/\/|mailto:)/i;
const VOID = new Set(["img", "hr", "br", "input", "wbr", "area", "col", "source", "track", "embed"]);

export function markColour(n: number, blue: number): string {
  return `rgba(${n & 255}, ${(n >> 8) & 255}, ${blue}, 0.004)`;
}

function decoded(fragment: string): string {
  try {
    return decodeURIComponent(fragment);
  } catch {
    return fragment;
  }
}

/** The element a "#fragment" link leads to: one with that id or name, else the first heading with that slug. */
function placeOf(root: Element, fragment: string): Element | null {
  const name = decoded(fragment);
  if (!name) return null;
  for (const el of root.querySelectorAll("[id], a[name]")) {
    if (el.getAttribute("id") === name || (el.localName === "a" && el.getAttribute("name") === name)) return el;
  }
  const slug = headingSlug(name);
  for (const h of root.querySelectorAll("h1, h2, h3, h4, h5, h6")) {
    if (headingSlug(h.textContent ?? "") === slug) return h;
  }
  return null;
}

/** Marks the links of the document in `root` and answers what each leads to, by number. */
export function markPdfLinks(root: Element): string[] {
  const doc = root.ownerDocument;
  const links: string[] = [];
  const places = new Map<Element, number>();
  for (const a of root.querySelectorAll("a[href]")) {
    if (links.length >= MAX_MARKS) break;
    const href = (a.getAttribute("href") ?? "").trim();
    let to: string | null = null;
    if (href.startsWith("#")) {
      const place = placeOf(root, href.slice(1));
      if (!place || places.size >= MAX_MARKS) continue;
      let n = places.get(place);
      if (n === undefined) {
        n = places.size;
        places.set(place, n);
        // A place's mark takes no room: a dot where the place begins.
        const dot = doc.createElement("span");
        dot.setAttribute("style", `position:absolute;width:1px;height:1px;background-color:${markColour(n, PLACE_BLUE)}`);
        if (VOID.has(place.localName)) place.before(dot);
        else place.prepend(dot);
      }
      to = `#${n}`;
    } else if (OPENABLE.test(href)) {
      try {
        to = new URL(href).href;
      } catch {
        continue;
      }
    }
    if (to === null) continue;
    (a as HTMLElement).style.setProperty("background-color", markColour(links.length, LINK_BLUE), "important");
    links.push(to);
  }
  return links;
}
