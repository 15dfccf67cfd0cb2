// The date of a message as the viewer and the note show it, with the
// viewer's own time-zone offset (not the one written in the message).

function zoneOffset(d: Date): string {
  const minutes = -d.getTimezoneOffset();
  const sign = minutes >= 0 ? "+" : "-";
  const abs = Math.abs(minutes);
  return `${sign}${String(Math.floor(abs / 60)).padStart(2, "0")}:${String(abs % 60).padStart(2, "0")}`;
}

export function formatEmailDate(iso: string | null, raw: string | null, locale?: string): string {
  if (!iso) return raw ?? "";
  const d = new Date(iso);
  const text = new Intl.DateTimeFormat(locale, { dateStyle: "medium", timeStyle: "short" }).format(d);
  return `${text} (UTC${zoneOffset(d)})`;
}

