// Attachment names as they may be written to disk, and which of them can run
// programs. A message's author chooses these names, so none is trusted as given.

export const RISKY_EXTENSIONS: readonly string[] = [
  "exe", "com", "scr", "bat", "cmd", "ps1", "psm1", "vbs", "vbe", "js", "jse", "wsf", "wsh", "hta", "msi", "msp",
  "lnk", "reg", "cpl", "jar", "iso", "img", "vhd", "vhdx", "docm", "xlsm", "pptm", "dotm", "xltm", "xlam", "ppam",
];

/** The last path segment with the characters no file system takes (or that mislead) replaced. */
export function safeFileName(given: string): string {
  const last = given.split(/[/\\]/).pop() ?? "";
  // eslint-disable-next-line no-control-regex
  const cleaned = last.replace(/[\u0000-\u001f<>:|?*"]/g, "_").replace(/[. ]+$/, "").trim();
  if (cleaned === "" || /^\.+$/.test(cleaned)) return "attachment";
  return cleaned.slice(0, 200);
}

/** The name an unnamed part gets: "attachment-<n>.<subtype>", "bin" for long or missing subtypes. */
export function fallbackFileName(mimeType: string, index: number): string {
  const m = /\/([A-Za-z0-9.+-]+)$/.exec(mimeType || "");
  let sub = m ? m[1] : "bin";
  if (sub === "jpeg") sub = "jpg";
  return `attachment-${index + 1}.${sub.length <= 5 ? sub : "bin"}`;
}

export function fileExtensionOf(name: string): string | null {
  const m = /\.([A-Za-z0-9]+)$/.exec(name);
  return m ? m[1].toLowerCase() : null;
}

export function isRiskyFileName(name: string): boolean {
  const ext = fileExtensionOf(name);
  return ext !== null && RISKY_EXTENSIONS.includes(ext);
}

const IMAGE_TYPES = ["image/png", "image/jpeg", "image/jpg", "image/gif", "image/webp", "image/bmp"];

export function isImageAttachment(a: { mimeType: string; filename: string }): boolean {
  return IMAGE_TYPES.includes(a.mimeType.toLowerCase()) || /\.(png|jpe?g|gif|webp|bmp)$/i.test(a.filename);
}

export type AttachmentKind = { label: string; badge: string };

const KINDS: [string[], string, string][] = [
  [["xls", "xlsx", "xlsm", "csv", "ods"], "Spreadsheet", "sheet"],
  [["pdf"], "PDF", "pdf"],
  [["doc", "docx", "docm", "odt", "rtf"], "Document", "doc"],
  [["ppt", "pptx", "pptm", "odp", "key"], "Slides", "slides"],
  [["zip", "rar", "7z", "gz", "tgz", "tar"], "Archive", "archive"],
  [["eml", "msg"], "Email", "mail"],
  [["png", "jpg", "jpeg", "gif", "webp", "bmp", "heic", "svg"], "Image", "image"],
];

/** The kind label and badge class the viewer shows for an attachment. */
export function attachmentKind(a: { mimeType: string; filename: string }): AttachmentKind {
  const ext = fileExtensionOf(a.filename);
  const row = ext ? KINDS.find(([exts]) => exts.includes(ext)) : undefined;
  const risky = isRiskyFileName(a.filename);
  if (row) return { label: row[1], badge: risky ? "danger" : row[2] };
  const slash = a.mimeType.indexOf("/");
  const sub = slash >= 0 ? a.mimeType.slice(slash + 1) : "";
  return { label: sub ? sub.toUpperCase() : "File", badge: risky ? "danger" : "other" };
}

/** The badge text: the extension of one to five letters or digits, upper-cased, else "FILE". */
export function attachmentBadge(name: string): string {
  const m = /\.([A-Za-z0-9]{1,5})$/.exec(name);
  return m ? m[1].toUpperCase() : "FILE";
}
