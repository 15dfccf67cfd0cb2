// QR code images over the qrcode library, loaded on first use. A code is at
// least its size's width and never under 6 px per module (with a four-module
// quiet zone), so dense codes are enlarged until they still scan.

export type QrSize = "small" | "medium" | "large";
export type QrLevel = "L" | "M" | "Q" | "H";
export interface QrRenderOptions {
  size?: QrSize;
  ecc?: QrLevel;
}

export const QR_SIZES: Readonly<Record<QrSize, number>> = Object.freeze({ small: 160, medium: 240, large: 360 });
const MARGIN = 4;
const MIN_MODULE_PX = 6;

type QrLib = typeof import("qrcode");
let lib: Promise<QrLib> | null = null;
const qr = () => (lib ??= import("qrcode").then((m) => ((m as { default?: QrLib }).default ?? m) as QrLib));

export async function effectiveQrWidth(text: string, options: QrRenderOptions = {}): Promise<number> {
  const { size = "medium", ecc = "M" } = options;
  const base = QR_SIZES[size];
  try {
    const code = (await qr()).create(text, { errorCorrectionLevel: ecc });
    return Math.max(base, (code.modules.size + 2 * MARGIN) * MIN_MODULE_PX);
  } catch {
    return base;
  }
}

export async function renderQrDataUrl(text: string, options: QrRenderOptions = {}): Promise<string> {
  const width = await effectiveQrWidth(text, options);
  return (await qr()).toDataURL(text, {
    width,
    margin: MARGIN,
    errorCorrectionLevel: options.ecc ?? "M",
    color: { dark: "#000000", light: "#ffffff" },
  });
}

export async function renderQrPngBase64(text: string, options: QrRenderOptions = {}): Promise<string> {
  const url = await renderQrDataUrl(text, options);
  const comma = url.indexOf(",");
  if (comma < 0) throw new Error("Could not render the QR code");
  return url.slice(comma + 1);
}

export async function renderQrBlob(text: string, options: QrRenderOptions = {}): Promise<Blob> {
  const base64 = await renderQrPngBase64(text, options);
  const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
  return new Blob([bytes], { type: "image/png" });
}

/** "360px, about 9.5 cm when printed" — printed at 96 px per inch. */
export function printedCentimetres(width: number): string {
  const cm = (width / 96) * 2.54;
  return cm < 10 ? cm.toFixed(1) : String(Math.round(cm));
}
