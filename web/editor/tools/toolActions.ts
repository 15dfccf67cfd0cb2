// What the host does when a tool is used: Beautify the document, insert and
// copy a token, insert or copy a QR code. Each takes the few operations it
// needs and answers the status sentence, so any host can carry them out.
import { BEAUTIFY_LABELS, beautifyKindFor, beautifyText } from "./beautify";
import { imageMarkdown } from "../images/imageLink";
import { qrAlt, qrPayload, qrSlug, type QrContent } from "./qrPayload";
import { loadQrPrefs } from "./qrPrefs";
import { renderQrBlob, renderQrPngBase64 } from "./qrRender";
import { generateToken, loadTokenPrefs } from "./tokens";

const messageOf = (e: unknown): string =>
  e instanceof Error ? e.message : typeof e === "string" ? e : "";

export interface BeautifyTarget {
  name: string;
  language: string | null;
  text: string;
  replaceDocument(text: string): void;
}

export async function beautifyDocument(doc: BeautifyTarget | null): Promise<string | null> {
  if (!doc) return null;
  const kind = beautifyKindFor(doc.name, doc.language);
  if (!kind) return "Beautify currently supports JSON and XML files.";
  try {
    const formatted = await beautifyText(doc.text, kind);
    if (formatted !== doc.text) doc.replaceDocument(formatted);
    return `Formatted as ${BEAUTIFY_LABELS[kind]}`;
  } catch (e) {
    return `${BEAUTIFY_LABELS[kind]} format failed: ${messageOf(e)}`;
  }
}

export interface TokenPlace {
  /** Puts the token where the user is; false when there is no such place. */
  insert(token: string): boolean;
  copy(token: string): Promise<void>;
}

export async function insertGeneratedToken(token: string, place: TokenPlace): Promise<string> {
  const inserted = place.insert(token);
  let copied = true;
  try {
    await place.copy(token);
  } catch {
    copied = false;
  }
  if (inserted) return copied ? "Generated, inserted and copied" : "Generated and inserted (could not copy it)";
  return copied ? "Generated and copied to the clipboard" : "Could not copy";
}

/** The shortcut's token, with the stored options. */
export async function insertTokenWithStoredOptions(place: TokenPlace): Promise<string> {
  let token: string;
  try {
    token = generateToken(loadTokenPrefs());
  } catch {
    return "Pick at least one character set in the generator options.";
  }
  return insertGeneratedToken(token, place);
}

export interface QrTarget {
  /** The note's image folder, or null when the note has no file yet. */
  imageFolder: string | null;
  /** Writes the PNG into the folder under the stem; answers the file name written. */
  saveImage(folder: string, image: { base64: string; ext: string; bytes: number }, stem: string): Promise<string>;
  insertText(text: string): void;
}

/** Inserts the code as an image; answers the status, or throws the failure's message. */
export async function insertQrCode(content: QrContent, target: QrTarget): Promise<string> {
  const { size, ecc } = loadQrPrefs();
  try {
    const base64 = await renderQrPngBase64(qrPayload(content), { size, ecc });
    const alt = qrAlt(content);
    if (target.imageFolder) {
      const image = { base64, ext: "png", bytes: Math.floor((base64.length * 3) / 4) };
      const name = await target.saveImage(target.imageFolder, image, qrSlug(content));
      target.insertText(imageMarkdown(alt, "assets/" + name));
      return "Inserted QR code into ./assets";
    }
    target.insertText(imageMarkdown(alt, "data:image/png;base64," + base64));
    return "QR code added. It moves to ./assets when you save";
  } catch (e) {
    throw new Error(messageOf(e) || "Could not create the QR code", { cause: e });
  }
}

export async function copyQrCode(content: QrContent, writePng: (png: Blob) => Promise<void>): Promise<string> {
  const { size, ecc } = loadQrPrefs();
  try {
    await writePng(await renderQrBlob(qrPayload(content), { size, ecc }));
    return "Copied the QR code image";
  } catch (e) {
    const m = messageOf(e);
    const shown = m.includes("PromptPay") || m.includes("encode") ? m : "Could not copy the image. Insert it into the note instead";
    throw new Error(shown, { cause: e });
  }
}
