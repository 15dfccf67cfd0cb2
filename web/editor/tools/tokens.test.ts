import { afterEach, describe, expect, it } from "vitest";
import {
  DEFAULT_TOKEN_PREFS,
  generateToken,
  randomIndex,
  setRandomSourceForTests,
  tokenEntropyBits,
  tokenStrength,
  type TokenPrefs,
} from "./tokens";

const prefs = (over: Partial<TokenPrefs>): TokenPrefs => ({ ...DEFAULT_TOKEN_PREFS, ...over });

afterEach(() => setRandomSourceForTests(null));

describe("generateToken", () => {
  it.each([
    [{ kind: "hex" as const, length: 32 }, /^[0-9a-f]{32}$/],
    [{ kind: "base64url" as const, length: 40 }, /^[A-Za-z0-9_-]{40}$/],
    [{ kind: "hex" as const, length: 1000 }, /^[0-9a-f]{256}$/],
    [{ kind: "hex" as const, length: 2.9 }, /^[0-9a-f]{4}$/],
    [{ kind: "hex" as const, length: Number.NaN }, /^[0-9a-f]{32}$/],
    [{ kind: "uuid" as const, length: 8 }, /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/],
    [{ kind: "password" as const, length: 64, lower: false, upper: false, symbols: false, excludeAmbiguous: true }, /^[2-9]{64}$/],
    [{ kind: "password" as const, length: 64, excludeAmbiguous: true }, /^[^0O1lI]{64}$/],
  ])("%o gives a token of its alphabet and length", (over, pattern) => {
    for (let i = 0; i < 20; i++) expect(generateToken(prefs(over))).toMatch(pattern);
  });

  it("a password of length 4 with all sets holds one character of each", () => {
    for (let i = 0; i < 50; i++) {
      const t = generateToken(prefs({ length: 4 }));
      expect(t).toMatch(/[a-z]/);
      expect(t).toMatch(/[A-Z]/);
      expect(t).toMatch(/[0-9]/);
      expect(t).toMatch(/[^A-Za-z0-9]/);
    }
  });

  it("a password without any set fails with its message", () => {
    expect(() => generateToken(prefs({ lower: false, upper: false, digits: false, symbols: false }))).toThrow(
      "Select at least one character set.",
    );
  });
});

describe("randomIndex", () => {
  it("rejects the draws past the last whole multiple, so no index is favoured", () => {
    // For n = 3 the limit is 4294967295: the single value 4294967295 must be drawn again.
    const draws = [4294967295, 4294967294, 5];
    setRandomSourceForTests((v) => {
      v[0] = draws.shift()!;
    });
    expect(randomIndex(3)).toBe(4294967294 % 3);
    expect(randomIndex(3)).toBe(2);
  });

  it.each([0, -1, 2.5, Number.NaN])("refuses %s", (n) => {
    expect(() => randomIndex(n)).toThrow("randomInt: maxExclusive must be a positive integer");
  });

  it("is close to uniform over many draws", () => {
    const counts = new Array(7).fill(0);
    for (let i = 0; i < 70000; i++) counts[randomIndex(7)]++;
    for (const c of counts) expect(Math.abs(c - 10000)).toBeLessThan(600);
  });
});

describe("strength", () => {
  it.each([
    [prefs({ kind: "hex", length: 32 }), 128, "excellent"],
    [prefs({ kind: "uuid" }), 122, "strong"],
    [prefs({ lower: false, upper: false, symbols: false, excludeAmbiguous: true, length: 32 }), 96, "strong"],
    [prefs({ kind: "base64url", length: 8 }), 48, "weak"],
    [prefs({ kind: "hex", length: 16 }), 64, "fair"],
    [prefs({ lower: false, upper: false, symbols: false, digits: false }), 0, "weak"],
  ])("%o has %d bits, %s", (p, bits, word) => {
    expect(Math.round(tokenEntropyBits(p))).toBe(bits);
    expect(tokenStrength(tokenEntropyBits(p))).toBe(word);
  });
});
