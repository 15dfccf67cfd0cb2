// The Markdown of an inserted picture. Alt text is free text from the user
// (a QR code's payload, a typed description), so the characters that would end
// or break the link are escaped and line breaks folded; a source with blanks or
// parentheses goes in angle brackets so it stays one destination.

export function escapeAltText(alt: string): string {
  return alt.replace(/\s+/g, " ").replace(/[\\[\]]/g, (c) => "\\" + c);
}

export function imageDestination(source: string): string {
  if (!/[\s()<>]/.test(source)) return source;
  return "<" + source.replace(/[<>\\]/g, (c) => "\\" + c) + ">";
}

export function imageMarkdown(alt: string, source: string): string {
  return `![${escapeAltText(alt)}](${imageDestination(source)})`;
}

/**
 * The image link `link` with a new alt text and everything after it as it was:
 * a destination in angle brackets and a title stay, so the link still reads as
 * a picture. Square brackets would end the alt text early, so they are dropped.
 */
export function withAltText(link: string, alt: string): string {
  const end = link.indexOf("](");
  if (!link.startsWith("![") || end < 0) return link;
  return "![" + alt.replace(/[[\]]/g, "") + link.slice(end);
}
