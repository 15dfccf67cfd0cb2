// A message written as an editable Markdown note: its particulars in a table
// (with the file's digest, so the note can later be matched to the unchanged
// file), the body in Markdown and its attachments.
import { formatBytes } from "../../common/bytes";
import { htmlToMarkdown } from "../../common/htmlToMarkdown";
import { plainBodyHtml } from "./body";
import { markupNestsDeeperThan, markupText } from "./nesting";
import { formatEmailDate } from "./dates";
import { checkLink } from "./links";
import { isImageAttachment } from "./names";
import { displayAddress, type EmailAttachment, type EmailMessage, type SenderChecks } from "./types";

export { formatEmailDate };

export type EmailToMarkdownOptions = {
  auth: SenderChecks | null;
  original: { link: string } | { path: string };
  sha256: string;
  saveImage: (a: EmailAttachment) => Promise<string>;
};

export function authLine(c: SenderChecks | null): string {
  if (!c) return "No record (the receiving server did not add Authentication-Results)";
  const r = (v: string) => (v === "pass" ? "pass" : v === "fail" ? "FAIL" : "none");
  const line = `SPF ${r(c.spf)} · DKIM ${r(c.dkim)} · DMARC ${r(c.dmarc)}`;
  return c.by ? `${line} (by ${c.by})` : line;
}

const KEPT_BLANK = "\uE000zudoze-kept-blank\uE000";

/**
 * Cuts every run of three or more line breaks to two, except inside fenced
 * code blocks, where each blank line is content the author wrote.
 */
export function collapseBlankRuns(text: string): string {
  let fence: { ch: string; len: number } | null = null;
  const marked = text.split("\n").map((line) => {
    const f = /^ {0,3}(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (f && f[1][0] === fence.ch && f[1].length >= fence.len && line.trim() === f[1]) fence = null;
      return line === "" ? KEPT_BLANK : line;
    }
    if (f) fence = { ch: f[1][0], len: f[1].length };
    return line;
  });
  return marked.join("\n").replace(/\n{3,}/g, "\n\n").split(KEPT_BLANK).join("");
}

function cell(value: string): string {
  return value.replace(/\|/g, "\\|").replace(/\r?\n/g, " ");
}

export async function emailToMarkdown(email: EmailMessage, options: EmailToMarkdownOptions): Promise<string> {
  const saved = new Map<EmailAttachment, string>();
  const save = async (a: EmailAttachment) => {
    const known = saved.get(a);
    if (known !== undefined) return known;
    const target = await options.saveImage(a);
    saved.set(a, target);
    return target;
  };
  const byCid = new Map<string, EmailAttachment>();
  for (const a of email.attachments) if (a.contentId) byCid.set(a.contentId.toLowerCase(), a);

  // Markup nested beyond reason is never parsed (see nesting.ts): its text stands in.
  const deep = email.html !== null && markupNestsDeeperThan(email.html);
  const html = deep ? null : email.html;
  const { default: DOMPurify } = await import("dompurify");
  const root = DOMPurify.sanitize(html ?? plainBodyHtml(email.text ?? ""), {
    RETURN_DOM: true,
    FORBID_TAGS: ["form", "input", "button", "textarea", "select", "iframe", "object", "embed", "style", "script"],
  }) as HTMLElement;
  const doc = root.ownerDocument;

  for (const img of Array.from(root.querySelectorAll("img"))) {
    const src = img.getAttribute("src") ?? "";
    const a = /^cid:/i.test(src) ? byCid.get(src.slice(4).trim().replace(/^</, "").replace(/>$/, "").toLowerCase()) : undefined;
    if (a && a.content.length > 0) {
      img.setAttribute("src", await save(a));
    } else if (!/^data:image\//i.test(src)) {
      const alt = (img.getAttribute("alt") ?? "").trim();
      img.replaceWith(doc.createTextNode(alt ? `(image: ${alt})` : ""));
    }
  }
  for (const link of Array.from(root.querySelectorAll("a[href]"))) {
    const check = checkLink(link.getAttribute("href") ?? "", link.textContent ?? "");
    if (!check.openable) link.replaceWith(doc.createTextNode(link.textContent ?? ""));
    else if (check.mismatch) link.after(doc.createTextNode(` (⚠ link goes to ${check.host})`));
  }

  const text = deep && !email.text?.trim() ? markupText(email.html ?? "") : (email.text ?? "");
  const body = html !== null ? htmlToMarkdown(root.innerHTML).trim() : text.trim();

  const rows: [string, string][] = [
    ["From", email.from.map(displayAddress).join(", ")],
    ["To", email.to.map(displayAddress).join(", ")],
  ];
  if (email.cc.length) rows.push(["Cc", email.cc.map(displayAddress).join(", ")]);
  if (email.replyTo.length) rows.push(["Reply-To", email.replyTo.map(displayAddress).join(", ")]);
  rows.push(["Date", formatEmailDate(email.date, email.dateRaw)]);
  if (email.messageId) rows.push(["Message-ID", `\`${email.messageId}\``]);
  rows.push(["Sender checks", authLine(options.auth)]);
  rows.push([
    "Original",
    "link" in options.original ? `[${options.original.link}](<${options.original.link}>)` : `\`${options.original.path}\``,
  ]);
  rows.push(["SHA-256", `\`${options.sha256}\``]);

  const lines = [`# ${email.subject.trim() || "(no subject)"}`, "", "| | |", "|---|---|"];
  for (const [label, value] of rows) lines.push(`| ${label} | ${cell(value)} |`);
  lines.push("", "---", "", body);

  const remaining = email.attachments.filter((a) => !saved.has(a));
  if (remaining.length) {
    lines.push("", "## Attachments", "");
    const pictures = remaining.filter((a) => isImageAttachment(a) && a.content.length > 0);
    for (const a of pictures) {
      lines.push(`![${a.filename.replace(/[[\]]/g, "")}](${await save(a)})`, "");
    }
    for (const a of remaining) {
      if (!pictures.includes(a)) lines.push(`- ${a.filename} (${formatBytes(a.size)}, in the original email)`);
    }
  }
  return `${collapseBlankRuns(lines.join("\n"))}\n`;
}
