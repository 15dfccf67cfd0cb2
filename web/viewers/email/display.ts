// What the viewer's head shows, as plain functions: the avatar's initials, the
// date's two lines and how many people are folded away.
import { formatEmailDate } from "./dates";
import type { EmailAddress, EmailMessage } from "./types";

export function initials(sender: EmailAddress | undefined): string {
  const source = (sender?.name || sender?.address || "?").replace(/[<>"]/g, "").trim();
  const parts = source.split(/[\s._@-]+/).filter(Boolean);
  const letters = parts.length >= 2 ? parts[0][0] + parts[1][0] : source.slice(0, 2);
  return letters.toUpperCase();
}

export type DateLines = { main: string; second: string | null };

/** The date's bold line and its muted line (time zone and how long ago). */
export function dateLines(iso: string | null, raw: string | null, now: Date, locale?: string): DateLines {
  if (!iso) return { main: raw || "No date", second: null };
  const d = new Date(iso);
  const main = new Intl.DateTimeFormat(locale, {
    weekday: "short", day: "numeric", month: "short", year: "numeric", hour: "2-digit", minute: "2-digit",
  }).format(d);
  const zone = /\((UTC[^)]*)\)$/.exec(formatEmailDate(iso, raw, locale))?.[1] ?? "";
  const days = Math.round((now.getTime() - d.getTime()) / 86400000);
  const relative = days === 0 ? "today" : new Intl.RelativeTimeFormat(locale, { numeric: "auto" }).format(-days, "day");
  return { main, second: [zone, relative].filter(Boolean).join(" · ") };
}

export const PEOPLE_LIMITS = { to: 3, cc: 2, bcc: 2, replyTo: 2 } as const;
export type PeopleGroup = keyof typeof PEOPLE_LIMITS;
export const PEOPLE_LABELS: Record<PeopleGroup, string> = { to: "To", cc: "Cc", bcc: "Bcc", replyTo: "Reply-To" };

export function hiddenPeople(email: Pick<EmailMessage, PeopleGroup>): number {
  return (Object.keys(PEOPLE_LIMITS) as PeopleGroup[]).reduce(
    (n, g) => n + Math.max(0, email[g].length - PEOPLE_LIMITS[g]),
    0,
  );
}

/** "a1b2c3d4…e5f6a7b8" for the evidence row. */
export function shortDigest(hex: string): string {
  return `${hex.slice(0, 8)}…${hex.slice(-8)}`;
}
