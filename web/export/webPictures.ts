// Pictures on the web, fetched once by the page through the native side (so
// servers without CORS headers still answer) for the exports that carry them.
import { base64ToBytes } from "../common/bytes";
import { httpGet } from "../host";

const WEB_PICTURE_LIMITS = { maxBytes: 20 * 1024 * 1024, timeoutMs: 15000 };

/** The answer's base64 body and MIME type, or null where it does not answer with a body. */
async function fetchWebPicture(url: string): Promise<{ base64: string; mime: string } | null> {
  try {
    const reply = await httpGet(url, WEB_PICTURE_LIMITS);
    if (reply.status < 200 || reply.status > 299) return null;
    return { base64: reply.base64, mime: reply.contentType ?? "" };
  } catch {
    return null;
  }
}

/** Bytes and MIME type of a picture on the web, or null where it does not answer with one. */
export async function webPictureBytes(url: string): Promise<{ bytes: Uint8Array; mime: string } | null> {
  const got = await fetchWebPicture(url);
  return got && { bytes: base64ToBytes(got.base64), mime: got.mime };
}

/** A web picture as a data URL, or null where it does not answer with one. */
export async function webPictureDataUrl(url: string): Promise<string | null> {
  const got = await fetchWebPicture(url);
  if (!got) return null;
  const mime = got.mime.split(";")[0].trim() || "application/octet-stream";
  return `data:${mime};base64,${got.base64}`;
}
