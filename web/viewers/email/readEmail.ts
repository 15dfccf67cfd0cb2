// Turns the bytes of an .eml or Outlook .msg file into one message record.
// The parsers are loaded on first use so the page starts without them.
import { checkCompoundFile } from "./cfbCheck";
import { fallbackFileName, safeFileName } from "./names";
import { MAX_EMAIL_BYTES, type EmailAddress, type EmailAttachment, type EmailHeader, type EmailMessage } from "./types";

const CFB_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0];

function isoOrNull(text: string | null | undefined): string | null {
  if (!text) return null;
  const t = new Date(text).getTime();
  return Number.isFinite(t) ? new Date(t).toISOString() : null;
}

function stripAngles(id: string | null | undefined): string | null {
  if (!id) return null;
  const s = id.trim().replace(/^</, "").replace(/>$/, "");
  return s || null;
}

export async function readEmail(bytes: Uint8Array, path: string): Promise<EmailMessage> {
  if (bytes.length > MAX_EMAIL_BYTES) {
    throw new Error(`This file is ${Math.round(bytes.length / 1048576)} MB, larger than the 100 MB Zudoze opens.`);
  }
  const isCfb = bytes.length >= 4 && CFB_SIGNATURE.every((b, i) => bytes[i] === b);
  if (!isCfb && /\.msg$/i.test(path)) throw new Error("This .msg file is not an Outlook message.");
  const email = isCfb ? await parseMsg(bytes) : await parseEml(bytes);
  const html = (email.html ?? "").toLowerCase();
  for (const a of email.attachments) {
    if (a.contentId && html.includes(`cid:${a.contentId.toLowerCase()}`)) a.inline = true;
  }
  return email;
}

// ---- .eml ----

type PostalAddress = { name: string; address?: string; group?: { name: string; address: string }[] };

function addressList(field: PostalAddress | PostalAddress[] | undefined): EmailAddress[] {
  if (!field) return [];
  const out: EmailAddress[] = [];
  for (const entry of Array.isArray(field) ? field : [field]) {
    if (entry.group) for (const m of entry.group) out.push({ name: m.name ?? "", address: m.address ?? "" });
    else out.push({ name: entry.name ?? "", address: entry.address ?? "" });
  }
  return out;
}

export async function parseEml(bytes: Uint8Array): Promise<EmailMessage> {
  const { default: PostalMime } = await import("postal-mime");
  const parsed = await PostalMime.parse(bytes, { forceRfc822Attachments: true, attachmentEncoding: "arraybuffer" });
  const dateHeader = parsed.headers.find((h) => h.key === "date");
  const attachments: EmailAttachment[] = parsed.attachments.map((a, i) => {
    const content =
      typeof a.content === "string"
        ? new TextEncoder().encode(a.content)
        : a.content instanceof Uint8Array
          ? a.content
          : new Uint8Array(a.content);
    const contentId = stripAngles(a.contentId);
    const mimeType = a.mimeType || "application/octet-stream";
    return {
      filename: a.filename ? safeFileName(a.filename) : safeFileName(fallbackFileName(mimeType, i)),
      mimeType,
      size: content.length,
      content,
      contentId,
      inline: Boolean(a.related && contentId),
    };
  });
  return {
    format: "eml",
    subject: parsed.subject ?? "",
    from: addressList(parsed.from as PostalAddress | undefined),
    to: addressList(parsed.to as PostalAddress[] | undefined),
    cc: addressList(parsed.cc as PostalAddress[] | undefined),
    bcc: addressList(parsed.bcc as PostalAddress[] | undefined),
    replyTo: addressList(parsed.replyTo as PostalAddress[] | undefined),
    date: isoOrNull(parsed.date),
    dateRaw: dateHeader ? dateHeader.value : null,
    messageId: parsed.messageId ?? null,
    headers: parsed.headers.map((h) => ({ name: h.originalKey || h.key, value: h.value })),
    html: parsed.html ?? null,
    text: parsed.text ?? null,
    attachments,
  };
}

// ---- Outlook .msg ----

/** The internet header block of an Outlook message, folded lines joined. */
export function parseHeaderBlock(block: string): EmailHeader[] {
  const out: EmailHeader[] = [];
  for (const line of block.replace(/\r\n/g, "\n").split("\n")) {
    if (/^[ \t]/.test(line)) {
      if (out.length) out[out.length - 1].value += ` ${line.trim()}`;
      continue;
    }
    const m = /^([\x21-\x39\x3b-\x7e]+):\s*(.*)$/.exec(line);
    if (m) out.push({ name: m[1], value: m[2] });
  }
  return out;
}

/** The text decoder label for an Outlook internet code page. */
export function charsetForCodePage(cp: number | null | undefined): string {
  if (!cp || cp === 65001) return "utf-8";
  const named: Record<number, string> = {
    20127: "us-ascii", 28591: "iso-8859-1", 874: "windows-874", 932: "shift_jis", 936: "gbk", 949: "euc-kr", 950: "big5",
  };
  if (named[cp]) return named[cp];
  if (cp >= 1250 && cp <= 1258) return `windows-${cp}`;
  return "utf-8";
}

function decodeWith(bytes: Uint8Array, charset: string): string {
  try {
    return new TextDecoder(charset).decode(bytes);
  } catch {
    return new TextDecoder("utf-8").decode(bytes);
  }
}

type MsgFields = {
  error?: string;
  headers?: string;
  senderName?: string;
  senderEmail?: string;
  senderSmtpAddress?: string;
  recipients?: MsgFields[];
  recipType?: "to" | "cc" | "bcc";
  name?: string;
  email?: string;
  smtpAddress?: string;
  html?: Uint8Array;
  bodyHtml?: string;
  body?: string;
  internetCodepage?: number;
  messageDeliveryTime?: string;
  clientSubmitTime?: string;
  messageId?: string;
  subject?: string;
  attachments?: MsgFields[];
  fileName?: string;
  pidContentId?: string;
  attachMimeTag?: string;
  attachmentHidden?: boolean;
  innerMsgContent?: true;
};

export async function parseMsg(bytes: Uint8Array): Promise<EmailMessage> {
  // A CommonJS package: bundlers hand its class over one level deeper than Node does.
  const mod = await import("@kenjiuno/msgreader");
  const loaded = mod.default as unknown as { default?: typeof mod.default };
  const MsgReader = loaded.default ?? mod.default;
  // The reader trusts the file's chains; a looping one would hold the page.
  checkCompoundFile(bytes);
  const copy = bytes.slice().buffer;
  const reader = new MsgReader(copy);
  const data = reader.getFileData() as unknown as MsgFields;
  if (data.error) throw new Error(`Could not read this Outlook message: ${data.error}`);
  const headers = data.headers ? parseHeaderBlock(data.headers) : [];
  const header = (name: string) => headers.find((h) => h.name.toLowerCase() === name)?.value ?? null;

  const from: EmailAddress[] = [];
  const senderAddress = data.senderSmtpAddress || data.senderEmail || "";
  if (data.senderName || senderAddress) from.push({ name: data.senderName ?? "", address: senderAddress });
  const people = { to: [] as EmailAddress[], cc: [] as EmailAddress[], bcc: [] as EmailAddress[] };
  for (const r of data.recipients ?? []) {
    people[r.recipType ?? "to"].push({ name: r.name ?? "", address: r.smtpAddress || r.email || "" });
  }

  let html: string | null = null;
  if (data.html && data.html.length > 0) html = decodeWith(data.html, charsetForCodePage(data.internetCodepage));
  else if (data.bodyHtml) html = data.bodyHtml;

  const dateText = data.messageDeliveryTime || data.clientSubmitTime || header("date");
  const attachments: EmailAttachment[] = (data.attachments ?? []).map((a, i) => {
    let content: Uint8Array = new Uint8Array(0);
    let name = a.fileName || a.name || "";
    try {
      const got = reader.getAttachment(a as never);
      content = got.content ?? new Uint8Array(0);
      if (got.fileName) name = got.fileName;
    } catch {
      // Listed with no content: the viewer says it cannot be read.
    }
    const mimeType = a.attachMimeTag || (a.innerMsgContent ? "application/vnd.ms-outlook" : "application/octet-stream");
    const filename = name
      ? safeFileName(name)
      : a.innerMsgContent
        ? `message-${i + 1}.msg`
        : fallbackFileName(a.attachMimeTag ?? "", i);
    const contentId = stripAngles(a.pidContentId);
    return { filename, mimeType, size: content.length, content, contentId, inline: Boolean(contentId && a.attachmentHidden) };
  });

  return {
    format: "msg",
    subject: data.subject ?? "",
    from,
    ...people,
    replyTo: [],
    date: isoOrNull(dateText),
    dateRaw: header("date") ?? dateText ?? null,
    messageId: data.messageId || header("message-id") || null,
    headers,
    html,
    text: data.body ?? null,
    attachments,
  };
}

/** SHA-256 of the file's bytes, lower-case hex. */
export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", bytes as BufferSource);
  return Array.from(new Uint8Array(digest), (b) => b.toString(16).padStart(2, "0")).join("");
}
