// The one message record that both file formats are read into, and the small
// records the viewer and the note conversion share.

export type EmailAddress = { name: string; address: string };
export type EmailHeader = { name: string; value: string };

export type EmailAttachment = {
  filename: string;
  mimeType: string;
  size: number;
  /** Empty when the bytes could not be read from the file. */
  content: Uint8Array;
  contentId: string | null;
  /** Part of the body (a picture the HTML shows), so not listed as an attachment. */
  inline: boolean;
};

export type EmailMessage = {
  format: "eml" | "msg";
  subject: string;
  from: EmailAddress[];
  to: EmailAddress[];
  cc: EmailAddress[];
  bcc: EmailAddress[];
  replyTo: EmailAddress[];
  /** ISO 8601 in UTC with milliseconds, or null when absent or unparseable. */
  date: string | null;
  dateRaw: string | null;
  messageId: string | null;
  headers: EmailHeader[];
  html: string | null;
  text: string | null;
  attachments: EmailAttachment[];
};

export type CheckResult = "pass" | "fail" | "none";

export type SenderChecks = {
  spf: CheckResult;
  dkim: CheckResult;
  dmarc: CheckResult;
  /** The server that recorded the results. */
  by: string | null;
};

export type LinkCheck = { url: string; host: string | null; openable: boolean; mismatch: boolean };

export type EmailBody = { html: string; remoteImages: number };

export const MAX_EMAIL_BYTES = 100 * 1024 * 1024;

export function displayAddress(a: EmailAddress): string {
  if (a.name && a.address && a.name !== a.address) return `${a.name} <${a.address}>`;
  return a.address || a.name;
}
