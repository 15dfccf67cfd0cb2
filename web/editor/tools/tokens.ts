// Random passwords, hexadecimal and URL-safe strings and UUIDs for the token
// generator. Every draw comes from the platform's cryptographic source and
// indexes are drawn by rejection, so no character is likelier than another.
import { getRecordSetting, setJsonSetting } from "../../common/settings";

export type TokenKind = "password" | "hex" | "base64url" | "uuid";

export interface TokenPrefs {
  kind: TokenKind;
  length: number;
  lower: boolean;
  upper: boolean;
  digits: boolean;
  symbols: boolean;
  excludeAmbiguous: boolean;
}

export const DEFAULT_TOKEN_PREFS: Readonly<TokenPrefs> = Object.freeze({
  kind: "password",
  length: 32,
  lower: true,
  upper: true,
  digits: true,
  symbols: true,
  excludeAmbiguous: false,
});

const LOWER = "abcdefghijklmnopqrstuvwxyz";
const UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const DIGITS = "0123456789";
const SYMBOLS = "!@#$%^&*()-_=+[]{};:,.?/";
const LOOK_ALIKES = new Set(["0", "O", "1", "l", "I"]);
const HEX = "0123456789abcdef";
const BASE64URL = UPPER + LOWER + DIGITS + "-_";

export const NO_SET_MESSAGE = "Select at least one character set.";
const TOKEN_PREFS_KEY = "tokenGen";

type RandomSource = (values: Uint32Array | Uint8Array) => void;

let fill: RandomSource = (values) => {
  globalThis.crypto.getRandomValues(values);
};

/** Replaces the random source (tests). */
export function setRandomSourceForTests(source: RandomSource | null): void {
  fill = source ?? ((values) => void globalThis.crypto.getRandomValues(values));
}

/** A uniform index below n, drawn by rejecting the values past the last whole multiple of n. */
export function randomIndex(n: number): number {
  if (!Number.isInteger(n) || n <= 0) throw new Error("randomInt: maxExclusive must be a positive integer");
  if (n === 1) return 0;
  const limit = Math.floor(4294967296 / n) * n;
  const one = new Uint32Array(1);
  for (;;) {
    fill(one);
    if (one[0] < limit) return one[0] % n;
  }
}

function randomChar(set: string): string {
  return set[randomIndex(set.length)];
}

function shuffle<T>(items: T[]): T[] {
  for (let i = items.length - 1; i > 0; i--) {
    const j = randomIndex(i + 1);
    [items[i], items[j]] = [items[j], items[i]];
  }
  return items;
}

export function tokenLength(prefs: Pick<TokenPrefs, "length">): number {
  const n = Number(prefs.length);
  if (!Number.isFinite(n)) return 32;
  return Math.min(256, Math.max(4, Math.floor(n)));
}

/** The password sets chosen, in the order lower, upper, digits, symbols; empty sets dropped. */
export function tokenCharacterSets(prefs: TokenPrefs): string[] {
  const chosen: string[] = [];
  if (prefs.lower) chosen.push(LOWER);
  if (prefs.upper) chosen.push(UPPER);
  if (prefs.digits) chosen.push(DIGITS);
  if (prefs.symbols) chosen.push(SYMBOLS);
  return chosen
    .map((set) => (prefs.excludeAmbiguous ? [...set].filter((c) => !LOOK_ALIKES.has(c)).join("") : set))
    .filter((set) => set.length > 0);
}

function uuid(): string {
  const native = globalThis.crypto?.randomUUID;
  if (typeof native === "function") return native.call(globalThis.crypto);
  const b = new Uint8Array(16);
  fill(b);
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = [...b].map((x) => x.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

export function generateToken(prefs: TokenPrefs): string {
  const n = tokenLength(prefs);
  switch (prefs.kind) {
    case "uuid":
      return uuid();
    case "hex":
      return Array.from({ length: n }, () => randomChar(HEX)).join("");
    case "base64url":
      return Array.from({ length: n }, () => randomChar(BASE64URL)).join("");
    default: {
      const sets = tokenCharacterSets(prefs);
      if (sets.length === 0) throw new Error(NO_SET_MESSAGE);
      const out: string[] = [];
      // One of each chosen set first, so a short password still holds every kind asked for.
      for (const set of sets) if (out.length < n) out.push(randomChar(set));
      const all = sets.join("");
      while (out.length < n) out.push(randomChar(all));
      return shuffle(out).join("");
    }
  }
}

export function tokenEntropyBits(prefs: TokenPrefs): number {
  const n = tokenLength(prefs);
  switch (prefs.kind) {
    case "uuid":
      return 122;
    case "hex":
      return 4 * n;
    case "base64url":
      return 6 * n;
    default: {
      const size = tokenCharacterSets(prefs).join("").length;
      return size <= 1 ? 0 : n * Math.log2(size);
    }
  }
}

export type TokenStrength = "weak" | "fair" | "strong" | "excellent";

export function tokenStrength(bits: number): TokenStrength {
  if (bits < 60) return "weak";
  if (bits < 80) return "fair";
  if (bits < 128) return "strong";
  return "excellent";
}

export function loadTokenPrefs(): TokenPrefs {
  return getRecordSetting<TokenPrefs>(TOKEN_PREFS_KEY, DEFAULT_TOKEN_PREFS);
}

export function saveTokenPrefs(prefs: TokenPrefs): void {
  setJsonSetting(TOKEN_PREFS_KEY, prefs);
}
