import { describe, expect, it } from "vitest";
import { effectiveQrWidth, printedCentimetres, renderQrPngBase64 } from "./qrRender";

describe("QR width", () => {
  it.each<[string, "small" | "medium" | "large", number]>([
    ["a", "small", 174],
    ["a", "medium", 240],
    ["a", "large", 360],
    ["x".repeat(50), "medium", 246],
    ["x".repeat(170), "large", 366],
    ["x".repeat(250), "small", 414],
  ])("text %# at %s is %d px", async (text, size, width) => {
    expect(await effectiveQrWidth(text, { size, ecc: "M" })).toBe(width);
  });
  it.each<[number, string]>([[360, "9.5"], [414, "11"], [174, "4.6"]])("%d px prints as about %s cm", (w, cm) =>
    expect(printedCentimetres(w)).toBe(cm),
  );
  it("renders a PNG", async () => {
    expect((await renderQrPngBase64("hello")).startsWith("iVBORw0KGgo")).toBe(true);
  });
});
