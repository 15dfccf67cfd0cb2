import { describe, expect, it } from "vitest";
import { applyTheme, nextFontStack, nextTheme, parseFontStack, parseTheme } from "./theme";

describe("theme and font stack", () => {
  it.each([
    ["clean", "clean"],
    ["warm", "warm"],
    ["nord", "nord"],
    ["solarized", "solarized"],
    ["Nord", "clean"],
    [null, "clean"],
    ["", "clean"],
  ])("stored theme %j reads %j", (stored, want) => {
    expect(parseTheme(stored)).toBe(want);
  });

  it.each([
    ["system", "system"],
    ["inter", "inter"],
    ["noto", "noto"],
    ["serif", "noto"],
    ["mono", "system"],
    [null, "system"],
  ])("stored font stack %j reads %j", (stored, want) => {
    expect(parseFontStack(stored)).toBe(want);
  });

  it("cycles in order and wraps", () => {
    expect(["clean", "warm", "nord", "solarized"].map((t) => nextTheme(t as never))).toEqual([
      "warm",
      "nord",
      "solarized",
      "clean",
    ]);
    expect(["system", "inter", "noto"].map((f) => nextFontStack(f as never))).toEqual(["inter", "noto", "system"]);
  });

  it("warm removes the theme attribute; the font stack is always set", () => {
    const attrs = new Map<string, string>();
    const root = {
      setAttribute: (k: string, v: string) => void attrs.set(k, v),
      removeAttribute: (k: string) => void attrs.delete(k),
    };
    applyTheme("nord", "inter", root);
    expect(Object.fromEntries(attrs)).toEqual({ "data-theme": "nord", "data-font-stack": "inter" });
    applyTheme("warm", "noto", root);
    expect(Object.fromEntries(attrs)).toEqual({ "data-font-stack": "noto" });
  });
});
