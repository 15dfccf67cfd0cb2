// What kind of picture some bytes are, by their first bytes. A file a note
// names can be anything (a link beside a note may lead to a key or to the
// environment); only bytes that are a picture go into what the user sends on.

export type PictureKind = "png" | "jpeg" | "gif" | "webp" | "bmp" | "ico" | "tiff" | "avif" | "heic" | "svg";

export const PICTURE_MIME: Record<PictureKind, string> = {
  png: "image/png",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  bmp: "image/bmp",
  ico: "image/x-icon",
  tiff: "image/tiff",
  avif: "image/avif",
  heic: "image/heic",
  svg: "image/svg+xml",
};

function startsWith(bytes: Uint8Array, sig: string | number[], at = 0): boolean {
  const codes = typeof sig === "string" ? [...sig].map((c) => c.charCodeAt(0)) : sig;
  return bytes.length >= at + codes.length && codes.every((b, i) => bytes[at + i] === b);
}

/** The picture kind of these bytes, or null when they are not a picture this app shows. */
export function sniffPicture(bytes: Uint8Array): PictureKind | null {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return "png";
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return "jpeg";
  if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a")) return "gif";
  if (startsWith(bytes, "RIFF") && startsWith(bytes, "WEBP", 8)) return "webp";
  if (startsWith(bytes, "BM") && bytes.length >= 26) {
    const header = bytes[14] | (bytes[15] << 8);
    if ([12, 40, 52, 56, 108, 124].includes(header) && bytes[16] === 0 && bytes[17] === 0) return "bmp";
  }
  if (startsWith(bytes, [0, 0, 1, 0]) && bytes.length >= 22 && (bytes[4] !== 0 || bytes[5] !== 0)) return "ico";
  if (startsWith(bytes, [0x49, 0x49, 0x2a, 0]) || startsWith(bytes, [0x4d, 0x4d, 0, 0x2a])) return "tiff";
  if (startsWith(bytes, "ftyp", 4)) {
    const brand = String.fromCharCode(...bytes.subarray(8, 12));
    if (brand === "avif" || brand === "avis") return "avif";
    if (["heic", "heix", "mif1", "msf1"].includes(brand)) return "heic";
  }
  return isSvgText(bytes) ? "svg" : null;
}

// SVG is text: a byte-order mark, white space, an XML prolog, comments and a
// doctype may come before the <svg element.
function isSvgText(bytes: Uint8Array): boolean {
  let t = new TextDecoder("utf-8", { fatal: false }).decode(bytes.subarray(0, 4096));
  if (t.startsWith("\ufeff")) t = t.slice(1);
  for (;;) {
    t = t.replace(/^[ \t\r\n]+/, "");
    if (/^<svg[\s>/]/.test(t)) return true;
    const close = t.startsWith("<?") ? "?>" : t.startsWith("<!--") ? "-->" : t.startsWith("<!") ? ">" : null;
    if (!close) return false;
    const end = t.indexOf(close);
    if (end < 0) return false;
    t = t.slice(end + close.length);
  }
}
