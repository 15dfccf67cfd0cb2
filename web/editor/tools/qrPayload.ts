// What a QR code holds and how it is named in the note: plain text, or a Thai
// PromptPay payment payload (EMVCo fields with a CRC-16 check), its image alt
// text and the stem of its image file.

export type QrContent = { kind: "text"; text: string } | { kind: "promptpay"; target: string; amount?: number };

export type PromptPayKind = "mobile" | "nationalId" | "eWallet";
export interface PromptPayId {
  kind: PromptPayKind;
  digits: string;
}

export const PROMPTPAY_LABELS: Readonly<Record<PromptPayKind, string>> = Object.freeze({
  mobile: "mobile number",
  nationalId: "13-digit ID",
  eWallet: "e-Wallet ID",
});

const PROMPTPAY_AID = "A000000677010111";
const MAX_FIELD = 99;
export const PROMPTPAY_MAX_AMOUNT = 9999999999.99;
export const MAX_ALT_PAYLOAD = 80;

export function parsePromptPayId(text: string): PromptPayId | null {
  const d = text.replace(/\D/g, "");
  if (d.length === 15) return { kind: "eWallet", digits: d };
  if (d.length === 13) return { kind: "nationalId", digits: d };
  if (d.length === 10 && d.startsWith("0")) return { kind: "mobile", digits: d };
  if (d.length === 9) return { kind: "mobile", digits: "0" + d };
  if (d.length === 11 && d.startsWith("66")) return { kind: "mobile", digits: "0" + d.slice(2) };
  return null;
}

function field(tag: string, value: string): string {
  if (value.length > MAX_FIELD) {
    throw new Error(`Field ${tag} is too long for EMVCo TLV (${value.length} > ${MAX_FIELD})`);
  }
  return tag + String(value.length).padStart(2, "0") + value;
}

/** CRC-16/CCITT-FALSE over the low byte of each character, as four upper-case hex digits. */
export function crc16(text: string): string {
  let crc = 0xffff;
  for (let i = 0; i < text.length; i++) {
    crc ^= (text.charCodeAt(i) & 0xff) << 8;
    for (let b = 0; b < 8; b++) crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
  }
  return crc.toString(16).toUpperCase().padStart(4, "0");
}

export function promptPayPayload(target: string, amount?: number): string {
  const id = parsePromptPayId(target);
  if (!id) throw new Error("Not a PromptPay id: expected a 10-digit mobile, a 13-digit ID, or a 15-digit e-wallet id");
  if (amount !== undefined && amount !== 0) {
    if (!Number.isFinite(amount) || amount < 0) throw new Error("Amount must be a positive number");
    if (amount > PROMPTPAY_MAX_AMOUNT) throw new Error(`Amount is above the PromptPay maximum (${PROMPTPAY_MAX_AMOUNT})`);
  }
  const withAmount = amount !== undefined && amount > 0;
  const account =
    id.kind === "mobile"
      ? field("01", ("66" + id.digits.slice(1)).padStart(13, "0"))
      : field(id.kind === "nationalId" ? "02" : "03", id.digits);
  let text =
    field("00", "01") +
    field("01", withAmount ? "12" : "11") +
    field("29", field("00", PROMPTPAY_AID) + account) +
    field("58", "TH") +
    field("53", "764");
  if (withAmount) text += field("54", amount.toFixed(2));
  text += "6304";
  return text + crc16(text);
}

export function qrPayload(content: QrContent): string {
  if (content.kind === "promptpay") return promptPayPayload(content.target, content.amount);
  const text = content.text.trim();
  if (!text) throw new Error("Nothing to encode");
  return text;
}

export function qrAlt(content: QrContent): string {
  if (content.kind === "promptpay") {
    const id = parsePromptPayId(content.target);
    let alt = "PromptPay " + (id ? `${PROMPTPAY_LABELS[id.kind]} ${id.digits}` : content.target);
    if (content.amount !== undefined && content.amount > 0) {
      alt += ", " + content.amount.toLocaleString("en-US", { minimumFractionDigits: 2 }) + " baht";
    }
    return alt;
  }
  const text = content.text.trim().replace(/\s+/g, " ");
  return text.length <= MAX_ALT_PAYLOAD ? "QR: " + text : "QR: " + text.slice(0, MAX_ALT_PAYLOAD - 1) + "…";
}

export function qrSlug(content: QrContent): string {
  if (content.kind === "promptpay") {
    const id = parsePromptPayId(content.target);
    return id ? "qr-promptpay-" + id.digits : "qr-promptpay";
  }
  const slug = content.text
    .toLowerCase()
    .replace(/^[a-z]+:\/\//, "")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "")
    .slice(0, 32)
    .replace(/-+$/, "");
  return slug ? "qr-" + slug : "qr";
}

/** The amount field: commas dropped, a positive number taken to the hundredth; anything else is no amount. */
export function parseAmountField(text: string): number | undefined {
  const t = text.trim();
  if (!t) return undefined;
  const n = Number(t.replace(/,/g, ""));
  if (!Number.isFinite(n) || n <= 0) return undefined;
  return Math.round(n * 100) / 100;
}
