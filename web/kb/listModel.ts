// What the Knowledge Base list shows for its filters, sort and search, and the
// small text rules of the entry editor and the settings page.
import type { KbListEntry, KbSort } from "./entries";

export function shownEntries(entries: readonly KbListEntry[], o: { search: string; types: readonly string[]; draftsOnly: boolean; sort: KbSort }): KbListEntry[] {
  let shown = entries.filter((e) => (o.types.length === 0 || o.types.includes(e.type)) && (!o.draftsOnly || e.status === "inbox"));
  // Search results keep the native order (score, then update time).
  if (o.search.trim() !== "") return shown;
  const key = o.sort === "updated" ? "updatedMs" : "createdMs";
  shown = [...shown].sort((a, b) => b[key] - a[key]);
  return shown;
}

/**
 * What tells a sync's conflict copy apart from its original, read from the name
 * the sync gives it: "{stem} (conflict {device} {seconds}){ext}", with " 2",
 * " 3"... after the label when that name was taken. Null for other files.
 */
export function conflictCopyNote(filename: string): string | null {
  const m = / \(conflict (.*) (\d{9,})\)(?: \d+)?(?:\.[^.]*)?$/.exec(filename);
  if (!m) return null;
  const when = new Date(Number(m[2]) * 1000);
  const pad = (n: number) => String(n).padStart(2, "0");
  const time = `${when.getFullYear()}-${pad(when.getMonth() + 1)}-${pad(when.getDate())} ${pad(when.getHours())}:${pad(when.getMinutes())}`;
  return `Conflict copy from ${m[1]}, ${time}`;
}

export function draftCount(entries: readonly KbListEntry[]): number {
  return entries.filter((e) => e.status === "inbox").length;
}

export function draftLabel(count: number): string {
  return count > 0 ? `Draft ${count}` : "Draft";
}

export function typeLabel(chosen: number): string {
  return chosen > 0 ? `Type (${chosen})` : "Type";
}

/** A typed tag: runs of commas and blanks become one "-", no "-" at either end; "" adds nothing. */
export function normaliseTag(text: string): string {
  return text
    .trim()
    .replace(/[\s,]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export function addTag(tags: readonly string[], text: string): string[] {
  const tag = normaliseTag(text);
  if (!tag || tags.includes(tag)) return [...tags];
  return [...tags, tag];
}

/** Every tag of the Knowledge Base once, in code-unit order. */
export function allTags(entries: readonly KbListEntry[]): string[] {
  return [...new Set(entries.flatMap((e) => e.tags ?? []))].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

/** "zudoze-kb-backup-20260302-090512.zip" shows as "2026-03-02 09:05". */
export function backupNameLabel(name: string): string {
  const m = /(\d{4})(\d{2})(\d{2})-(\d{2})(\d{2})\d{2}/.exec(name);
  return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}` : name;
}

/** The resize handle: width at the press plus the movement, whole pixels, 180 to 480. */
export function dragWidth(start: number, dx: number): number {
  return Math.min(480, Math.max(180, Math.round(start + dx)));
}
