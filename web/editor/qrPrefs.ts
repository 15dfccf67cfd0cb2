// The QR dialog's remembered choices: size, level, open tab and the last
// PromptPay number inserted.
import { readRecordPref, writePref } from "./pagePrefs";
import type { QrLevel, QrSize } from "./qrRender";

export interface QrPrefs {
  size: QrSize;
  ecc: QrLevel;
  tab: "text" | "promptpay";
  promptPayTarget: string;
}

export const DEFAULT_QR_PREFS: Readonly<QrPrefs> = Object.freeze({
  size: "medium",
  ecc: "M",
  tab: "text",
  promptPayTarget: "",
});

export function loadQrPrefs(): QrPrefs {
  return readRecordPref<QrPrefs>("qr", DEFAULT_QR_PREFS);
}

export function saveQrPrefs(prefs: QrPrefs): void {
  writePref("qr", JSON.stringify(prefs));
}
