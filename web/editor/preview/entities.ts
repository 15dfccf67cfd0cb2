// The character a Markdown character reference stands for, as the exports
// read it: named ones from the HTML list, numeric ones by code point, with
// U+FFFD for a code point that is no character.
import { decodeNamedCharacterReference } from "decode-named-character-reference";

export function decodeEntity(ref: string): string | null {
  const m = /^&(?:#[xX]([0-9a-fA-F]{1,6})|#([0-9]{1,7})|([A-Za-z][A-Za-z0-9]*));$/.exec(ref);
  if (!m) return null;
  if (m[3] !== undefined) {
    const named = decodeNamedCharacterReference(m[3]);
    return named === false ? null : named;
  }
  const code = m[1] !== undefined ? parseInt(m[1], 16) : parseInt(m[2], 10);
  if (code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return "\uFFFD";
  return String.fromCodePoint(code);
}
