// Text placed into HTML that the page writes itself (exports, the plain body
// of a mail): the characters markup reads as its own, in text and in quoted
// attribute values alike.

/** `text` as HTML text or a double-quoted attribute value. */
export function escapeHtml(text: string): string {
  return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
}
