// The Knowledge Base entry file: a front matter block of one key per line
// (a small subset of YAML that the native scan also reads) and a Markdown body.

export type KbEntryMeta = {
  title: string;
  tags: string[];
  type: string;
  created: string;
  updated: string;
  source: string;
  status: string;
  /**
   * The front matter's lines of keys this app does not use (with the lines that
   * continue them), as they were and in their order; written back after its own.
   */
  extra?: readonly string[];
};

const KNOWN_KEYS = new Set(["title", "tags", "type", "created", "updated", "source", "status"]);

export const kbTypeOptions: readonly { value: string; label: string }[] = [
  { value: "personal", label: "Personal" },
  { value: "work", label: "Work" },
  { value: "work-share", label: "Work (shared)" },
];

/** Types that only links of the URL scheme set; stored and listed like the others. */
export const KB_LINK_TYPES: readonly string[] = ["case", "snippet", "reference", "idea"];

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Local time with its offset, e.g. 2026-03-02T09:05:00+07:00. */
export function localTimestamp(d: Date): string {
  const offset = -d.getTimezoneOffset();
  const sign = offset >= 0 ? "+" : "-";
  const abs = Math.abs(offset);
  return (
    `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}` +
    `T${pad2(d.getHours())}:${pad2(d.getMinutes())}:${pad2(d.getSeconds())}` +
    `${sign}${pad2(Math.floor(abs / 60))}:${pad2(abs % 60)}`
  );
}

export function kbSlug(title: string): string {
  const slug = title
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 50)
    .replace(/-+$/, "");
  return slug || "note";
}

/** 2026-03-02-0905-fix-the-printer.md: local creation time, then the slug. */
export function kbEntryFileName(title: string, d: Date): string {
  return (
    `${String(d.getFullYear()).padStart(4, "0")}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}` +
    `-${pad2(d.getHours())}${pad2(d.getMinutes())}-${kbSlug(title)}.md`
  );
}

export function titleFromBody(text: string): string {
  for (const raw of text.split("\n")) {
    const line = raw.replace(/^#+\s*/, "").trim();
    if (line) return line.length > 60 ? line.slice(0, 60).trim() : line;
  }
  return "Untitled";
}

const QUOTE_START = new Set(["[", "{", ">", "|", "&", "*", "!", "?", "%", "@", "`", "'", "-"]);

function needsQuotes(value: string): boolean {
  if (value === "" || value !== value.trim()) return true;
  if (/[:#"\\\n\r]/.test(value)) return true;
  return QUOTE_START.has(value[0]);
}

function scalar(value: string): string {
  return needsQuotes(value) ? JSON.stringify(value) : value;
}

/**
 * A tag as the one-line bracketed list can hold it: line breaks become blanks,
 * and the characters that end an item or the list are dropped, so a tag from
 * a link can never close the block or add a key of its own.
 */
export function kbTagText(tag: string): string {
  return tag
    .replace(/[\r\n\u0085\u2028\u2029]+/g, " ")
    .replace(/[[\],]/g, "")
    .trim();
}

export function serializeKbEntry(meta: KbEntryMeta, body: string): string {
  const tags = meta.tags.map(kbTagText).filter((t) => t !== "");
  const lines = [
    "---",
    `title: ${scalar(meta.title)}`,
    `tags: [${tags.map(scalar).join(", ")}]`,
    `type: ${meta.type}`,
    `created: ${scalar(meta.created)}`,
    `updated: ${scalar(meta.updated)}`,
  ];
  if (meta.source.trim() !== "") lines.push(`source: ${scalar(meta.source)}`);
  lines.push(`status: ${meta.status}`);
  // A kept line can never close the block early.
  for (const line of meta.extra ?? []) if (!/^---[ \t]*$/.test(line)) lines.push(line);
  lines.push("---");
  return `${lines.join("\n")}\n${body.replace(/^\n+/, "")}`;
}

function unquote(raw: string): string {
  const v = raw.trim();
  if (!v.startsWith('"')) return v;
  try {
    const parsed: unknown = JSON.parse(v);
    if (typeof parsed === "string") return parsed;
  } catch {
    // Not a JSON string: strip the outer quotes below.
  }
  return v.replace(/^"/, "").replace(/"$/, "");
}

function parseTags(raw: string): string[] {
  return raw
    .trim()
    .replace(/^\[/, "")
    .replace(/\]$/, "")
    .split(",")
    .map((t) => t.trim().replace(/^["']/, "").replace(/["']$/, ""))
    .filter((t) => t !== "");
}

// "---", at least one line, then the first closing "---" line (trailing blanks
// and tabs allowed on both), followed by a line end or the end of the text.
const FRONT_MATTER = /^---[ \t]*\r?\n([\s\S]*?)\r?\n---[ \t]*(?:\r?\n|$)/;

export function parseKbEntry(text: string, fallbackTitle: string, now: Date): { meta: KbEntryMeta; body: string } {
  const stamp = localTimestamp(now);
  const meta: KbEntryMeta = { title: fallbackTitle, tags: [], type: "personal", created: stamp, updated: stamp, source: "", status: "curated" };
  const t = text.startsWith("\uFEFF") ? text.slice(1) : text;
  const m = FRONT_MATTER.exec(t);
  if (!m) return { meta, body: t };
  const extra: string[] = [];
  // Whether the lines read last belong to a key kept as it was (an indented or "- " line continues it).
  let keeping = false;
  for (const line of m[1].split(/\r?\n/)) {
    const colon = line.indexOf(":");
    const continues = /^[ \t]/.test(line) || /^-( |$)/.test(line);
    const key = colon < 0 ? "" : line.slice(0, colon).trim().toLowerCase();
    if (continues && keeping) {
      extra.push(line);
      continue;
    }
    if (colon < 0 || (!continues && !KNOWN_KEYS.has(key))) {
      keeping = line.trim() !== "";
      if (keeping) extra.push(line);
      continue;
    }
    keeping = false;
    const raw = line.slice(colon + 1);
    const value = unquote(raw);
    switch (key) {
      case "title":
        meta.title = value || fallbackTitle;
        break;
      case "tags":
        meta.tags = parseTags(raw);
        break;
      case "type":
        if (value) meta.type = value;
        break;
      case "created":
        if (value) meta.created = value;
        break;
      case "updated":
        if (value) meta.updated = value;
        break;
      case "source":
        meta.source = value;
        break;
      case "status": {
        const s = value.toLowerCase();
        if (s === "inbox" || s === "curated") meta.status = s;
        break;
      }
    }
  }
  if (extra.length > 0) meta.extra = extra;
  return { meta, body: t.slice(m[0].length) };
}

/** An entry with neither a title nor body text: a new entry like it is not written yet. */
export function isBlankKbEntry(text: string): boolean {
  const { meta, body } = parseKbEntry(text, "", new Date());
  return meta.title.trim() === "" && body.trim() === "";
}

export function newKbEntryText(type = "personal", now: Date = new Date()): string {
  const stamp = localTimestamp(now);
  return serializeKbEntry({ title: "", tags: [], type, created: stamp, updated: stamp, source: "", status: "inbox" }, "");
}

export type KbCaptureFields = { content: string; title?: string; tags?: string[]; type?: string; source?: string };

/** The fields of a "zudoze://kb" link, or null for any other text. */
export function parseKbCaptureUrl(link: string): KbCaptureFields | null {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return null;
  }
  if (url.protocol !== "zudoze:") return null;
  const target = (url.host || url.pathname.replace(/^\/+/, "")).toLowerCase();
  if (target !== "kb") return null;
  const q = url.searchParams;
  const fields: KbCaptureFields = { content: q.get("content") ?? q.get("text") ?? "" };
  const title = q.get("title");
  if (title !== null) fields.title = title;
  const tags = q.get("tags");
  if (tags) {
    fields.tags = tags
      .split(",")
      .map(kbTagText)
      .filter((t) => t !== "");
  }
  const type = q.get("type")?.toLowerCase();
  if (type && KB_LINK_TYPES.includes(type)) fields.type = type;
  const source = q.get("source");
  if (source !== null) fields.source = source;
  return fields;
}

/** Whether a saved note lies in the Knowledge Base folder. */
export function pathIsWithin(path: string, folder: string): boolean {
  if (!path || !folder) return false;
  const norm = (p: string) => p.replace(/\\/g, "/").replace(/\/+$/, "").toLowerCase();
  const a = norm(path);
  const b = norm(folder);
  return a === b || a.startsWith(`${b}/`);
}

/** The distinct "assets/..." references of a body, in order of first appearance. */
export const ASSET_LINK = /assets\/[^\s)"'<>]+/g;

export function assetCandidates(body: string): string[] {
  return [...new Set(body.match(ASSET_LINK) ?? [])];
}
