// The outline's remembered choices, and when a document can have an outline.
import { clampOutlineDepth, clampOutlineWidth, OUTLINE_DEFAULT_WIDTH } from "./outlineModel";
import { getSetting, setSetting } from "../../common/settings";

export interface OutlineSettings {
  pinned: boolean;
  open: boolean;
  depth: number;
  width: number;
}

/** An unpinned outline always starts closed: "open" is read only when pinned. */
export function loadOutlineSettings(): OutlineSettings {
  const pinned = getSetting("outline.pinned", "") === "true";
  const width = getSetting("outline.width", "");
  return {
    pinned,
    open: pinned && getSetting("outline.open", "") === "true",
    depth: clampOutlineDepth(getSetting("outline.depth", "")),
    width: width === "" ? OUTLINE_DEFAULT_WIDTH : clampOutlineWidth(width),
  };
}

export function saveOutlineSettings(s: OutlineSettings): void {
  setSetting("outline.pinned", String(s.pinned));
  setSetting("outline.open", String(s.open));
  setSetting("outline.depth", String(s.depth));
  setSetting("outline.width", String(s.width));
}

export interface OutlineSubject {
  /** The Knowledge Base view is shown. */
  knowledgeBase?: { entryOpen: boolean };
  /** The active tab, when any. */
  tab?: { kind: "markdown" | "html" | "other"; plan: boolean } | null;
}

/** Whether the outline can be shown, and if not, the reason the toggle's tooltip gives. */
export function outlineAvailability(s: OutlineSubject): { available: boolean; reason: string } {
  if (s.knowledgeBase) {
    return s.knowledgeBase.entryOpen ? { available: true, reason: "" } : { available: false, reason: "No entry open" };
  }
  if (!s.tab) return { available: false, reason: "No document open" };
  if (s.tab.plan) return { available: false, reason: "Plan mode has no outline" };
  if (s.tab.kind === "other") return { available: false, reason: "This file type has no headings" };
  return { available: true, reason: "" };
}
