// What the editor screen's tools do, each answering the sentence the toast
// shows: a picture from the phone, a QR code, a generated token, Beautify.
import {
  BEAUTIFY_LABELS,
  beautifyKindFor,
  beautifyText,
  copyQrCode,
  downscaleToJpeg,
  insertGeneratedToken,
  insertQrCode,
  saveImage,
  type QrContent,
  type TokenPlace,
} from "../editor";
import { cmd } from "../host";
import { parentOf } from "../common/paths";
import { errorText, failureText } from "../common/errors";

const LONGEST_SIDE = 4096;
const JPEG_QUALITY = 0.9;

export const assetsFolderOf = (docPath: string) => `${parentOf(docPath).replace(/[/\\]+$/, "")}/assets`;

export async function addPicture(file: Blob, docPath: string | null, insert: (text: string) => void): Promise<string> {
  if (!docPath) return "Type something first, then attach the image.";
  try {
    const data = await downscaleToJpeg(file, LONGEST_SIDE, JPEG_QUALITY);
    const name = await saveImage(assetsFolderOf(docPath), data, "img");
    insert(`![](assets/${name})`);
    return "Image added";
  } catch (e) {
    return failureText("Could not add image", e);
  }
}

export async function addQrCode(content: QrContent, docPath: string | null, insert: (text: string) => void): Promise<{ done: boolean; message: string }> {
  if (!docPath) return { done: false, message: "Type something first, then add the QR code." };
  try {
    await insertQrCode(content, {
      imageFolder: assetsFolderOf(docPath),
      saveImage: (folder, image, stem) => cmd.saveImageBytes({ destDir: folder, stem, ext: image.ext, dataBase64: image.base64 }),
      insertText: insert,
    });
    return { done: true, message: "QR code added" };
  } catch (e) {
    return { done: false, message: failureText("Could not add the QR code", e) };
  }
}

export async function copyQrImage(content: QrContent): Promise<{ done: boolean; message: string }> {
  try {
    return { done: true, message: await copyQrCode(content, (png) => navigator.clipboard.write([new ClipboardItem({ "image/png": png })])) };
  } catch (e) {
    const m = errorText(e);
    return {
      done: false,
      message: m.includes("PromptPay") || m.includes("encode") ? m : "Could not copy the image. Add it to the note instead",
    };
  }
}

export function insertToken(token: string, place: TokenPlace): Promise<string> {
  return insertGeneratedToken(token, place);
}

export async function beautify(name: string, language: string | null, text: string, replace: (t: string) => void): Promise<string> {
  const kind = beautifyKindFor(name, language);
  if (!kind) return "Beautify supports JSON and XML files.";
  try {
    const formatted = await beautifyText(text, kind);
    if (formatted !== text) replace(formatted);
    return `Formatted as ${BEAUTIFY_LABELS[kind]}`;
  } catch (e) {
    return failureText("Format failed", e);
  }
}
