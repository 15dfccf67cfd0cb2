// A link's destination as the Markdown parser reads it. The editor's parser
// gives the raw text; the destination is that text without its angle brackets
// and with backslash escapes and character references resolved, as the
// exports' parser reads it, so "\(1\)" is "(1)" for a download, the editor's
// picture and the export alike.
import { decodeString } from "micromark-util-decode-string";

export function destinationText(raw: string): string {
  let text = raw.trim();
  if (text.startsWith("<") && text.endsWith(">")) text = text.slice(1, -1);
  return decodeString(text);
}
