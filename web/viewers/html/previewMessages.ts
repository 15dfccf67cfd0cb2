// What the preview frame may tell the page. The frame runs the user's HTML
// with its own scripts, so everything it sends is checked and bounded here.

export const MAX_OUTLINE_HEADINGS = 5000;
export const MAX_HEADING_TEXT = 500;
export const MAX_LINK_ADDRESS = 8192;
export const MAX_LINK_TEXT = 500;

export type Heading = { level: number; text: string };

export type FrameMessage =
  | { type: "ready" }
  | { type: "gesture"; dir: 1 | -1 | 0 }
  | { type: "headings"; headings: Heading[] }
  | { type: "active"; index: number }
  | { type: "user" }
  | { type: "link"; href: string; text: string };

/** The frame's message as the page acts on it, or null for anything malformed or unknown. */
export function readFrameMessage(data: unknown): FrameMessage | null {
  if (!data || typeof data !== "object") return null;
  const d = data as Record<string, unknown>;
  switch (d.type) {
    case "zudoze-zoom-ready":
      return { type: "ready" };
    case "zudoze-zoom-gesture":
      return d.dir === 1 || d.dir === -1 || d.dir === 0 ? { type: "gesture", dir: d.dir } : null;
    case "zudoze-outline": {
      if (!Array.isArray(d.headings)) return null;
      const headings: Heading[] = [];
      for (const h of d.headings.slice(0, MAX_OUTLINE_HEADINGS) as unknown[]) {
        const e = h as Record<string, unknown> | null;
        if (!e || !Number.isInteger(e.level) || (e.level as number) < 1 || (e.level as number) > 6) return null;
        if (typeof e.text !== "string") return null;
        headings.push({ level: e.level as number, text: e.text.slice(0, MAX_HEADING_TEXT) });
      }
      return { type: "headings", headings };
    }
    case "zudoze-outline-active": {
      const i = d.index;
      return Number.isInteger(i) && (i as number) >= -1 && (i as number) < MAX_OUTLINE_HEADINGS
        ? { type: "active", index: i as number }
        : null;
    }
    case "zudoze-outline-user":
      return { type: "user" };
    case "zudoze-link":
      return typeof d.href === "string" && d.href.length <= MAX_LINK_ADDRESS && typeof d.text === "string"
        ? { type: "link", href: d.href, text: d.text.slice(0, MAX_LINK_TEXT) }
        : null;
    default:
      return null;
  }
}
