// The QR dialog's remembered choices: size, level, open tab and the last
// PromptPay number inserted.
import { getRecordSetting, setJsonSetting } from "../../common/settings";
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
  return getRecordSetting<QrPrefs>("qr", DEFAULT_QR_PREFS);
}

export function saveQrPrefs(prefs: QrPrefs): void {
  setJsonSetting("qr", prefs);
}
